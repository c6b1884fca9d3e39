#pragma once
// What the lighting shader tests share: a camera over the ground, the depth
// of a plane at a pixel, random G-buffer fills and the closeness check of
// the GPU's pixels against the C++ tellings.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/tests/renderer/lighting/light_maths.hpp"
#include "kelvane-impl/tests/support/shader_harness.hpp"

namespace kelvane_impl::renderer::testing {

// A camera at (0, 4, 4) looking down at (0, 0, 1): every pixel sees the
// ground y = 0 within a few metres.
struct TestView {
    glm::vec3 eye{0.0f, 4.0f, 4.0f};
    glm::mat4 view =
        glm::lookAt(glm::vec3(0.0f, 4.0f, 4.0f), glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0, 1, 0));
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 50.0f);
    glm::mat4 view_projection = projection * view;
    glm::mat4 inverse_view_projection = glm::inverse(projection * view);
};

// The window depth (0..1) at which the pixel's ray meets the plane through
// `point` with `normal`; 1 when it misses or meets it behind the eye.
inline float plane_depth(const TestView& v, glm::vec2 uv, glm::vec3 point, glm::vec3 normal) {
    const glm::vec3 near_point = maths::unproject({uv, 0.0f}, v.inverse_view_projection);
    const glm::vec3 direction =
        glm::normalize(maths::unproject({uv, 1.0f}, v.inverse_view_projection) - near_point);
    const float along = glm::dot(direction, normal);
    if (std::abs(along) < 1e-6f) return 1.0f;
    const float t = glm::dot(point - near_point, normal) / along;
    if (t <= 0.0f) return 1.0f;
    const glm::vec3 hit = near_point + direction * t;
    return std::clamp(maths::project(hit, v.view_projection).z, 0.0f, 1.0f);
}

// The ground seen by the view, with random albedo, materials and normals
// tilted up to `tilt` about the up axis.
inline GBufferPixels random_ground(const TestView& v, std::size_t size, std::uint32_t seed,
                                   float tilt = 0.5f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> lean(-tilt, tilt);
    GBufferPixels pixels(size);
    for (std::size_t y = 0; y < size; ++y) {
        for (std::size_t x = 0; x < size; ++x) {
            GBufferPixel& p = pixels.at(x, y);
            p.depth = plane_depth(v, pixels.uv(x, y), glm::vec3(0.0f), glm::vec3(0, 1, 0));
            p.diffuse = {unit(random), unit(random), unit(random), 0.5f + 0.5f * unit(random)};
            p.normal = glm::normalize(glm::vec3(lean(random), 1.0f, lean(random)));
            p.ambient = {unit(random), unit(random), unit(random), 1.0f};
            p.material = {unit(random), 0.1f + 0.9f * unit(random), 1.0f, 1.0f};
        }
    }
    return pixels;
}

// Within 1e-4 absolutely or 1e-3 of the expected value.
inline ::testing::AssertionResult close_to(glm::vec4 got, glm::vec4 want) {
    for (int c = 0; c < 4; ++c) {
        const float error = std::abs(got[c] - want[c]);
        if (!(error <= 1e-4f || error <= 1e-3f * std::abs(want[c]))) {
            return ::testing::AssertionFailure()
                   << "channel " << c << ": got " << got[c] << ", want " << want[c] << " (all: " << got.r
                   << ", " << got.g << ", " << got.b << ", " << got.a << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelvane_impl::renderer::testing
