#pragma once
// The arithmetic of the sun's cascaded shadows: where the camera's view is
// cut into three slices, which cascades a frame redraws, and the light's
// orthographic view fitted around one slice.
//
// What callers may rely on:
// - `split_distances` gives the camera's near plane, then the three far
//   planes as set or as fractions of the camera's far plane.
// - `slice_far` moves a slice's far plane off its near one, by the near
//   distance × 2.3841858e-7, when the two meet within single precision.
// - `cascade_due`: cascade 0 and a cascade never drawn are always due;
//   cascade i > 0 otherwise when (counter + i) is a multiple of far_every
//   (0 counts as 1).
// - `fit_cascade` looks along −Y from one Y behind the slice's centre, with
//   Z as up hint, boxes the slice's corners in that view and keeps ten times
//   their depth range outwards; it gives nothing when that box has no
//   width, height or depth (or is not finite), and the cascade is then
//   left as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::renderer::shadow {

std::array<float, 4> split_distances(const scene::light::directional::FrustumSplitOptions& options,
                                     float z_near, float z_far);

float slice_far(float n, float f);

bool cascade_due(std::size_t index, bool drawn_before, std::uint64_t counter, std::uint32_t far_every);

// The camera's projection cut to the slice n..f, for a frame of this size.
glm::mat4 slice_projection(const scene::camera::Projection& projection, float n, float f,
                           glm::vec2 frame_size);

// The slice's frustum, or the default one when the matrix makes none.
kelvane_math::Frustum slice_frustum(const glm::mat4& projection, const glm::mat4& view);

// The light's axes as the cascades use them: Y and Z of its transform
// normalised, (0, 1, 0) and (0, 0, 1) in place of a zero-length one.
std::pair<glm::vec3, glm::vec3> light_axes(glm::vec3 y_axis, glm::vec3 z_axis);

// The depth range kept around a box's view-space zmin..zmax: (n′, f′).
std::pair<float, float> widened_depth_range(float z_min, float z_max);

// One world-space shadow-map texel of a box this wide and high.
float cascade_texel_size(float width, float height, std::size_t size);

struct CascadeFit {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 eye{0.0f};
    float texel_size = 1.0f;
};

std::optional<CascadeFit> fit_cascade(const kelvane_math::Frustum& slice, glm::vec3 light_y,
                                      glm::vec3 light_z, std::size_t size);

}  // namespace kelvane_impl::renderer::shadow
