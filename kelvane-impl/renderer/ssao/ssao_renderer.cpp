#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"

#include <algorithm>
#include <cmath>

#include <glm/mat3x3.hpp>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"

namespace kelvane_impl::renderer::ssao {

namespace kg = kelvane_graphics;
namespace in = pass_inputs;
using cache::ImmutableString;

namespace {

// Half a frame side, never 0.
std::uint32_t half_side(std::uint32_t side) {
    return std::max<std::uint32_t>(1u, side / 2u);
}

kg::Viewport ssao_viewport(std::uint32_t width, std::uint32_t height) {
    return kg::Viewport{{0, 0}, {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}};
}

const GpuTexture& color_zero(const GpuFrameBuffer& frame_buffer) {
    const auto attachments = frame_buffer->color_attachments();
    if (attachments.empty()) common::panic("An ambient occlusion target has no colour attachment.");
    return attachments.front().texture;
}

GpuResult<GpuFrameBuffer> colour_target(GraphicsServer& server, GpuTexture texture) {
    return server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(texture), 0, std::nullopt}});
}

}  // namespace

GpuResult<ScreenSpaceAmbientOcclusionRenderer> ScreenSpaceAmbientOcclusionRenderer::create(
    GraphicsServer& server, std::uint32_t frame_width, std::uint32_t frame_height,
    std::optional<std::uint64_t> seed) {
    ScreenSpaceAmbientOcclusionRenderer renderer;
    renderer.width_ = half_side(frame_width);
    renderer.height_ = half_side(frame_height);

    auto occlusion =
        server.create_2d_render_target("SsaoTexture", kg::PixelKind::R32F, renderer.width_, renderer.height_);
    if (!occlusion) return std::unexpected(std::move(occlusion.error()));
    auto blurred =
        server.create_2d_render_target("BlurTexture", kg::PixelKind::R32F, renderer.width_, renderer.height_);
    if (!blurred) return std::unexpected(std::move(blurred.error()));
    auto blur_frame = colour_target(server, std::move(*blurred));
    if (!blur_frame) return std::unexpected(std::move(blur_frame.error()));
    renderer.blur_ = SsaoBlur{std::move(*blur_frame), renderer.width_, renderer.height_};
    auto occlusion_frame = colour_target(server, std::move(*occlusion));
    if (!occlusion_frame) return std::unexpected(std::move(occlusion_frame.error()));
    renderer.framebuffer_ = std::move(*occlusion_frame);

    SsaoRandom random(seed ? *seed : seed_from_environment());
    renderer.kernel_ = make_kernel(random);
    const NoiseTexels noise = make_noise(random);
    kg::GpuTextureDescriptor descriptor;
    descriptor.name = "SsaoNoise";
    descriptor.kind = kg::texture_kind::Rectangle{noise_edge, noise_edge};
    descriptor.pixel_kind = kg::PixelKind::RGB8;
    descriptor.mip_count = 1;
    descriptor.data = std::span<const std::uint8_t>(noise);
    descriptor.base_level = 0;
    descriptor.max_level = 1000;
    auto noise_texture = server.create_texture(descriptor);
    if (!noise_texture) return std::unexpected(std::move(noise_texture.error()));
    renderer.noise_ = std::move(*noise_texture);
    return renderer;
}

const GpuTexture& ScreenSpaceAmbientOcclusionRenderer::ao_map() const {
    return color_zero(blur_.framebuffer);
}

const GpuTexture& ScreenSpaceAmbientOcclusionRenderer::raw_map() const {
    return color_zero(framebuffer_);
}

void ScreenSpaceAmbientOcclusionRenderer::set_radius(float radius) {
    radius_ = std::fabs(radius);
}

GpuResult<RenderPassStatistics> ScreenSpaceAmbientOcclusionRenderer::render(
    const SsaoRenderContext& context) const {
    static const ImmutableString pass("Primary");
    static const ImmutableString properties_name("properties");
    static const ImmutableString world_view_projection_name("worldViewProjection");
    static const ImmutableString inverse_projection_name("inverseProjectionMatrix");
    static const ImmutableString projection_name("projectionMatrix");
    static const ImmutableString kernel_name("kernel");
    static const ImmutableString noise_scale_name("noiseScale");
    static const ImmutableString view_matrix_name("viewMatrix");
    static const ImmutableString radius_name("radius");
    static const ImmutableString depth_name("depthSampler");
    static const ImmutableString normal_name("normalSampler");
    static const ImmutableString noise_name("noiseSampler");
    static const ImmutableString input_name("inputTexture");

    const RendererResources& resources = context.resources;
    const kg::RenderingScope scope = context.server.begin_scope("SSAO");
    RenderPassStatistics statistics;

    const kg::Viewport viewport = ssao_viewport(width_, height_);
    framebuffer_->clear(viewport, kelvane_core::color::Color{0, 0, 0, 0}, 1.0f, std::nullopt);
    // The 4 × 4 noise repeats every four target pixels.
    const glm::vec2 noise_scale(static_cast<float>(width_) * 0.25f, static_cast<float>(height_) * 0.25f);
    const glm::mat4 inverse_projection = inverse_or_zero(context.projection_matrix);
    const glm::mat4 screen = make_viewport_matrix(width_, height_);
    const glm::mat3 view_rotation(context.view_matrix);
    const float radius = radius_;
    {
        const cache::PropertyGroup<7> properties(std::array{
            in::value(world_view_projection_name, screen),
            in::value(inverse_projection_name, inverse_projection),
            in::value(projection_name, context.projection_matrix),
            in::values(kernel_name, std::span<const glm::vec3>(kernel_)),
            in::value(noise_scale_name, noise_scale),
            in::value(view_matrix_name, view_rotation),
            in::value(radius_name, radius),
        });
        const cache::RenderMaterial<4> material(std::array{
            in::texture(depth_name, context.gbuffer.depth_texture(), resources.nearest_clamp_sampler),
            in::texture(normal_name, context.gbuffer.normal_texture(), resources.nearest_clamp_sampler),
            in::texture(noise_name, noise_, resources.nearest_wrap_sampler),
            in::group(properties_name, properties),
        });
        auto drawn = resources.shaders.ssao.run_pass(pass, framebuffer_, resources.quad, viewport, material,
                                                     context.uniform_buffers, kg::element_range::Full{});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }

    const kg::RenderingScope blur_scope = context.server.begin_scope("BoxBlur");
    const glm::mat4 blur_screen = make_viewport_matrix(blur_.width, blur_.height);
    const cache::PropertyGroup<1> blur_properties(
        std::array{in::value(world_view_projection_name, blur_screen)});
    const cache::RenderMaterial<2> blur_material(std::array{
        in::texture(input_name, raw_map(), resources.nearest_clamp_sampler),
        in::group(properties_name, blur_properties),
    });
    auto blurred = resources.shaders.blur.run_pass(pass, blur_.framebuffer, resources.quad,
                                                   ssao_viewport(blur_.width, blur_.height), blur_material,
                                                   context.uniform_buffers, kg::element_range::Full{});
    if (!blurred) return std::unexpected(std::move(blurred.error()));
    statistics += *blurred;
    return statistics;
}

}  // namespace kelvane_impl::renderer::ssao
