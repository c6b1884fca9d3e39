#include "kelvane-impl/renderer/convolution.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>

#include <glm/gtc/matrix_transform.hpp>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
namespace in = pass_inputs;
using cache::ImmutableString;

namespace {

struct ConvolutionNames {
    ImmutableString pass{"Primary"};
    ImmutableString properties{"properties"};
    ImmutableString world_view_projection{"worldViewProjection"};
    ImmutableString roughness{"roughness"};
    ImmutableString sample_count{"sampleCount"};
    ImmutableString half_vectors{"halfVectors"};
    ImmutableString environment_map{"environmentMap"};
};

const ConvolutionNames& convolution_names() {
    static const ConvolutionNames names;
    return names;
}

GpuResult<GpuFrameBuffer> cube_target(GraphicsServer& server, std::string_view name, std::size_t size,
                                      std::size_t mip_count, std::size_t max_level) {
    kg::GpuTextureDescriptor descriptor;
    descriptor.name = name;
    descriptor.kind = kg::texture_kind::Cube{size};
    descriptor.pixel_kind = kg::PixelKind::RGB8;
    descriptor.mip_count = mip_count;
    descriptor.base_level = 0;
    descriptor.max_level = max_level;
    auto texture = server.create_texture(descriptor);
    if (!texture) return std::unexpected(std::move(texture.error()));
    return server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(*texture), 0, std::nullopt}});
}

// The 32 bits of `bits` in reverse order.
std::uint32_t reversed_bits(std::uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return bits;
}

const GpuTexture& cube_of(const GpuFrameBuffer& frame_buffer) {
    const auto attachments = frame_buffer->color_attachments();
    if (attachments.empty())
        common::panic("An environment convolution's frame buffer has no colour attachment.");
    return attachments.front().texture;
}

// One face of one level: selected, cleared to opaque white, then drawn.
template <std::size_t N>
GpuResult<kg::DrawCallStatistics> draw_face(const GpuFrameBuffer& frame_buffer, const CubeFaceView& face,
                                            std::size_t level, std::size_t edge,
                                            const cache::RenderPassContainer& shader,
                                            const cache::RenderMaterial<N>& material,
                                            const RendererResources& resources,
                                            cache::UniformBufferCache& uniform_buffers) {
    const auto side = static_cast<std::int32_t>(edge);
    const kg::Viewport viewport{{0, 0}, {side, side}};
    frame_buffer->set_cubemap_face(0, face.face, level);
    frame_buffer->clear(viewport, kelvane_core::color::Color{255, 255, 255, 255}, std::nullopt, std::nullopt);
    return shader.run_pass(convolution_names().pass, frame_buffer, resources.cube, viewport, material,
                           uniform_buffers, kg::element_range::Full{});
}

}  // namespace

glm::mat4 cube_face_view_projection(const CubeFaceView& face) {
    const glm::mat4 view = glm::lookAtRH(glm::vec3(0.0f), face.look, face.up);
    const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(90.0f), 1.0f, 0.0125f, 32.0f);
    return projection * view;
}

std::size_t specular_mip_count(std::size_t size) {
    const float levels = std::floor(std::log2(static_cast<float>(size))) + 1.0f;
    if (!(levels > 0.0f)) return 0;
    if (levels >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(levels);
}

std::vector<glm::vec4> prefilter_half_vectors(float roughness) {
    const std::uint32_t count = roughness <= 0.0f   ? 1u
                                : roughness < 0.15f ? 16u
                                : roughness < 0.3f  ? 32u
                                                    : 64u;
    const float a = roughness * roughness;
    std::vector<glm::vec4> half_vectors;
    half_vectors.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(count);
        const float y = static_cast<float>(reversed_bits(i)) * 2.3283064365386963e-10f;
        const float phi = 2.0f * std::numbers::pi_v<float> * x;
        const float cos_theta = std::sqrt((1.0f - y) / (1.0f + (a * a - 1.0f) * y));
        const float sin_theta = std::sqrt(std::max(1.0f - cos_theta * cos_theta, 0.0f));
        half_vectors.emplace_back(std::cos(phi) * sin_theta, std::sin(phi) * sin_theta, cos_theta, 0.0f);
    }
    return half_vectors;
}

GpuResult<EnvironmentMapIrradianceConvolution> EnvironmentMapIrradianceConvolution::create(
    GraphicsServer& server) {
    auto frame_buffer = cube_target(server, "EnvironmentMapIrradianceConvolution", size, 1, 1);
    if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
    EnvironmentMapIrradianceConvolution convolution;
    convolution.framebuffer = std::move(*frame_buffer);
    return convolution;
}

const GpuTexture& EnvironmentMapIrradianceConvolution::cube_map() const {
    return cube_of(framebuffer);
}

GpuResult<RenderPassStatistics> EnvironmentMapIrradianceConvolution::render(
    GraphicsServer& server, const GpuTexture& environment, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers) const {
    const ConvolutionNames& names = convolution_names();
    const kg::RenderingScope scope = server.begin_scope("EnvironmentMapIrradianceConvolution");
    RenderPassStatistics statistics;
    for (const CubeFaceView& face : cube_face_views) {
        const glm::mat4 world_view_projection = cube_face_view_projection(face);
        const cache::PropertyGroup<1> properties(
            std::array{in::value(names.world_view_projection, world_view_projection)});
        const cache::RenderMaterial<2> material(std::array{
            in::texture(names.environment_map, environment, resources.linear_clamp_sampler),
            in::group(names.properties, properties),
        });
        auto drawn = draw_face(framebuffer, face, 0, size, resources.shaders.irradiance, material, resources,
                               uniform_buffers);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }
    return statistics;
}

GpuResult<EnvironmentMapSpecularConvolution> EnvironmentMapSpecularConvolution::create(GraphicsServer& server,
                                                                                       std::size_t size) {
    const std::size_t mip_count = specular_mip_count(size);
    auto frame_buffer = cube_target(server, "EnvironmentMapSpecularConvolution", size, mip_count, mip_count);
    if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
    EnvironmentMapSpecularConvolution convolution;
    convolution.framebuffer = std::move(*frame_buffer);
    convolution.size_ = size;
    convolution.mip_count_ = mip_count;
    return convolution;
}

const GpuTexture& EnvironmentMapSpecularConvolution::cube_map() const {
    return cube_of(framebuffer);
}

float EnvironmentMapSpecularConvolution::roughness_of_level(std::size_t mip) const {
    // One level would be 0 / 0: it is drawn as the sharp reflection.
    if (mip_count_ <= 1) return 0.0f;
    return static_cast<float>(mip) / static_cast<float>(mip_count_ - 1);
}

GpuResult<RenderPassStatistics> EnvironmentMapSpecularConvolution::render(
    GraphicsServer& server, const GpuTexture& environment, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers) const {
    const ConvolutionNames& names = convolution_names();
    const kg::RenderingScope scope = server.begin_scope("EnvironmentMapSpecularConvolution");
    RenderPassStatistics statistics;
    for (std::size_t mip = 0; mip < mip_count_ && mip < 64; ++mip) {
        const std::size_t edge = size_ >> mip;
        const float roughness = roughness_of_level(mip);
        const std::vector<glm::vec4> half_vectors = prefilter_half_vectors(roughness);
        const auto sample_count = static_cast<std::int32_t>(half_vectors.size());
        for (const CubeFaceView& face : cube_face_views) {
            const glm::mat4 world_view_projection = cube_face_view_projection(face);
            const cache::PropertyGroup<4> properties(std::array{
                in::value(names.world_view_projection, world_view_projection),
                in::value(names.roughness, roughness),
                in::value(names.sample_count, sample_count),
                in::values(names.half_vectors, std::span<const glm::vec4>(half_vectors)),
            });
            const cache::RenderMaterial<2> material(std::array{
                in::texture(names.environment_map, environment, resources.linear_clamp_sampler),
                in::group(names.properties, properties),
            });
            auto drawn =
                draw_face(framebuffer, face, mip, edge, resources.shaders.reflection_cube_map_prefilter,
                          material, resources, uniform_buffers);
            if (!drawn) return std::unexpected(std::move(drawn.error()));
            statistics += *drawn;
        }
    }
    return statistics;
}

GpuResult<HdriProbeConvolution> HdriProbeConvolution::create(GraphicsServer& server,
                                                             std::size_t specular_size) {
    auto specular = EnvironmentMapSpecularConvolution::create(server, specular_size);
    if (!specular) return std::unexpected(std::move(specular.error()));
    auto irradiance = EnvironmentMapIrradianceConvolution::create(server);
    if (!irradiance) return std::unexpected(std::move(irradiance.error()));
    return HdriProbeConvolution(std::move(*specular), std::move(*irradiance));
}

}  // namespace kelvane_impl::renderer
