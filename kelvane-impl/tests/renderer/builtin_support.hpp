#pragma once
// The fixture of the built-in shader tests on a real GL context (a private
// Xvfb with Mesa): the renderer's resources made once per test, and small
// helpers to draw a pass of a built-in shader over a square target from
// named textures and property values, to make input textures of floats and
// to read float and integer targets back.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer::testing {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using cache::GpuResourceBinding;
using cache::ImmutableString;
using cache::MaterialPropertyRef;
using cache::NamedValue;
using cache::RenderPassContainer;
using kelvane_material::MaterialProperty;

struct Property {
    const char* name;
    MaterialProperty value;
};

// A texture bound under a name, with `nearest_clamp_sampler` unless another
// sampler is given.
struct Input {
    const char* name;
    kg::GpuTexture texture;
    kg::GpuSampler sampler = nullptr;
};

// The unit quad (y = 0 at the top) stretched over the whole viewport.
inline glm::mat4 viewport_matrix() {
    glm::mat4 m(0.0f);
    m[0][0] = 2.0f;
    m[1][1] = -2.0f;
    m[3][0] = -1.0f;
    m[3][1] = 1.0f;
    m[3][3] = 1.0f;
    return m;
}

inline std::span<const std::uint8_t> bytes_of(std::span<const float> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

inline float half_to_float(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16u;
    const std::uint32_t exponent = (half >> 10u) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13u));
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23u) | (mantissa << 13u));
}

class BuiltInGlTest : public glt::GlTest {
protected:
    void SetUp() override {
        glt::GlTest::SetUp();
        if (!server) return;
        auto made = RendererResources::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        resources.emplace(std::move(*made));
        uniforms.emplace(server);
    }

    void TearDown() override {
        uniforms.reset();
        resources.reset();
        glt::GlTest::TearDown();
    }

    // Draws `pass` of the shader over the whole size × size target, with the
    // viewport matrix as "worldViewProjection" unless the properties say
    // otherwise.
    kg::GpuResult<kg::DrawCallStatistics> draw(const RenderPassContainer& shader, const char* pass,
                                               const kg::GpuFrameBuffer& target, std::int32_t size,
                                               const std::vector<Input>& inputs,
                                               std::vector<Property> properties,
                                               const kg::GpuGeometryBuffer* geometry = nullptr) {
        bool has_matrix = false;
        for (const Property& p : properties)
            has_matrix = has_matrix || std::string(p.name) == "worldViewProjection";
        if (!has_matrix) properties.push_back({"worldViewProjection", viewport_matrix()});
        std::vector<NamedValue<MaterialPropertyRef>> values;
        for (const Property& p : properties) values.push_back({ImmutableString(p.name), p.value.as_ref()});
        sort_by_hash(values);
        std::vector<NamedValue<GpuResourceBinding>> bindings;
        for (const Input& input : inputs) {
            bindings.push_back(
                {ImmutableString(input.name),
                 GpuResourceBinding::texture(
                     input.texture, input.sampler ? input.sampler : resources->nearest_clamp_sampler)});
        }
        bindings.push_back(
            {ImmutableString("properties"), cache::gpu_resource_binding::PropertyGroup{values}});
        sort_by_hash(bindings);
        return shader.run_pass_with(ImmutableString(pass), target, geometry ? *geometry : resources->quad,
                                    kg::Viewport{{0, 0}, {size, size}}, bindings, *uniforms,
                                    kg::element_range::Full{}, nullptr);
    }

    // A size × size texture of the given pixel kind and bytes.
    kg::GpuTexture texture(kg::PixelKind kind, std::size_t size, std::span<const std::uint8_t> bytes) {
        return glt::texture_2d(*server, kind, size, size, bytes);
    }
    // RGBA32F texels, four floats each, rows from the bottom.
    kg::GpuTexture float_texture(std::size_t size, const std::vector<float>& texels) {
        return texture(kg::PixelKind::RGBA32F, size, bytes_of(texels));
    }
    // One 32-bit float per texel (a depth read as its red channel).
    kg::GpuTexture red_texture(std::size_t size, const std::vector<float>& texels) {
        return texture(kg::PixelKind::R32F, size, bytes_of(texels));
    }

    // The RGBA16F colour attachment 0 read back: four floats per pixel, rows
    // from the bottom.
    static std::vector<glm::vec4> read_half_floats(const kg::GpuFrameBuffer& target) {
        const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
        std::vector<glm::vec4> out(bytes.size() / 8);
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                std::uint16_t half = 0;
                std::memcpy(&half, bytes.data() + i * 8 + std::size_t(c) * 2, 2);
                out[i][c] = half_to_float(half);
            }
        }
        return out;
    }
    // An R32UI colour attachment 0 read back, rows from the bottom.
    static std::vector<std::uint32_t> read_uints(const kg::GpuFrameBuffer& target) {
        const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
        std::vector<std::uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    std::optional<RendererResources> resources;
    std::optional<cache::UniformBufferCache> uniforms;

private:
    // Through a sorted index, each entry copied once: g++ 12 warns, falsely,
    // that std::sort's moves of a binding read a moved-from slot.
    template <class T>
    static void sort_by_hash(std::vector<NamedValue<T>>& entries) {
        std::vector<std::size_t> order(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return entries[a].name.hash() < entries[b].name.hash();
        });
        std::vector<NamedValue<T>> sorted;
        sorted.reserve(entries.size());
        for (const std::size_t i : order) sorted.push_back(entries[i]);
        entries.swap(sorted);
    }
};

}  // namespace kelvane_impl::renderer::testing
