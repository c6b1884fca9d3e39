#include "kelvane-impl/renderer/render_data.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

namespace {

kg::Attachment color_of(GpuTexture texture) {
    return {kg::AttachmentKind::Color, std::move(texture), 0, std::nullopt};
}

kg::Attachment depth_of(const GpuTexture& texture) {
    return {kg::AttachmentKind::DepthStencil, texture, 0, std::nullopt};
}

// What `create_2d_render_target` makes, but of either shape. A cube (a
// probe's capture) gets the storage of its whole mip chain at once, though
// it is read at its top level only until its chain is first made: else the
// first making of the chain moves the cube into new storage and copies its
// faces there.
GpuResult<GpuTexture> make_ldr_texture(GraphicsServer& server, const char* name, kg::GpuTextureKind kind) {
    kg::GpuTextureDescriptor descriptor;
    descriptor.name = name;
    descriptor.pixel_kind = kg::PixelKind::RGBA8;
    descriptor.mip_count = 1;
    if (const auto* cube = std::get_if<kg::texture_kind::Cube>(&kind))
        descriptor.mip_count = std::bit_width(std::max<std::size_t>(cube->size, 1));
    descriptor.kind = std::move(kind);
    descriptor.base_level = 0;
    descriptor.max_level = 0;
    return server.create_texture(descriptor);
}

const GpuTexture& first_color(const GpuFrameBuffer& frame, const char* what) {
    const auto attachments = frame->color_attachments();
    if (attachments.empty())
        common::panic(fmt::format("The {} frame buffer has no colour attachment.", what));
    return attachments[0].texture;
}

}  // namespace

GpuResult<GpuFrameBuffer> make_ldr_temp_frame_buffer(GraphicsServer& server, std::uint32_t width,
                                                     std::uint32_t height, const GpuTexture& depth_stencil) {
    auto texture = make_ldr_texture(server, "LdrTempTexture", kg::texture_kind::Rectangle{width, height});
    if (!texture) return std::unexpected(std::move(texture.error()));
    return server.create_frame_buffer(depth_of(depth_stencil), {color_of(std::move(*texture))});
}

GpuResult<RenderDataContainer> RenderDataContainer::create(GraphicsServer& server, glm::vec2 frame_size,
                                                           bool cube, PerViewStateFactory& per_view_state,
                                                           const QualitySettings& quality_settings) {
    const auto width = common::saturating_cast<std::uint32_t>(frame_size.x);
    const auto height = common::saturating_cast<std::uint32_t>(frame_size.y);
    if (cube && width != height) {
        common::panic(
            fmt::format("A cube view's buffers must be square; they were asked for {}x{}.", width, height));
    }

    auto depth = server.create_2d_render_target("ObserverDepthStencil", kg::PixelKind::D24S8, width, height);
    if (!depth) return std::unexpected(std::move(depth.error()));
    auto hdr_texture =
        server.create_2d_render_target("ObserverHdrFrame", kg::PixelKind::R11G11B10F, width, height);
    if (!hdr_texture) return std::unexpected(std::move(hdr_texture.error()));
    auto hdr_frame = server.create_frame_buffer(depth_of(*depth), {color_of(std::move(*hdr_texture))});
    if (!hdr_frame) return std::unexpected(std::move(hdr_frame.error()));
    auto copy_texture =
        server.create_2d_render_target("ObserverSceneColorCopy", kg::PixelKind::R11G11B10F, width, height);
    if (!copy_texture) return std::unexpected(std::move(copy_texture.error()));
    auto copy_frame = server.create_frame_buffer(std::nullopt, {color_of(std::move(*copy_texture))});
    if (!copy_frame) return std::unexpected(std::move(copy_frame.error()));
    PerViewStateBox dof;
    if (!cube) {
        auto made = per_view_state.make_dof_frame_buffers(server, width, height);
        if (!made) return std::unexpected(std::move(made.error()));
        dof = std::move(*made);
    }
    const kg::GpuTextureKind ldr_kind =
        cube ? kg::GpuTextureKind(kg::texture_kind::Cube{width}) : kg::texture_kind::Rectangle{width, height};
    auto ldr_texture = make_ldr_texture(server, "LdrFrameTexture", ldr_kind);
    if (!ldr_texture) return std::unexpected(std::move(ldr_texture.error()));
    auto ldr_frame = server.create_frame_buffer(depth_of(*depth), {color_of(std::move(*ldr_texture))});
    if (!ldr_frame) return std::unexpected(std::move(ldr_frame.error()));
    auto irradiance = per_view_state.make_irradiance_convolution(server);
    if (!irradiance) return std::unexpected(std::move(irradiance.error()));
    auto ssao =
        per_view_state.make_ssao_renderer(server, width, height, std::fabs(quality_settings.ssao_radius));
    if (!ssao) return std::unexpected(std::move(ssao.error()));
    auto gbuffer = GBuffer::create(server, width, height);
    if (!gbuffer) return std::unexpected(std::move(gbuffer.error()));
    auto hdr_renderer = per_view_state.make_hdr_renderer(width, height, server);
    if (!hdr_renderer) return std::unexpected(std::move(hdr_renderer.error()));
    std::array<GpuFrameBuffer, 2> temp_frames;
    for (GpuFrameBuffer& frame : temp_frames) {
        auto made = make_ldr_temp_frame_buffer(server, width, height, *depth);
        if (!made) return std::unexpected(std::move(made.error()));
        frame = std::move(*made);
    }

    RenderDataContainer container(std::move(*gbuffer));
    container.irradiance_convolution = std::move(*irradiance);
    container.ssao_renderer = std::move(*ssao);
    container.hdr_scene_frame = std::move(*hdr_frame);
    container.scene_color_copy = std::move(*copy_frame);
    container.dof_frame_buffers = std::move(dof);
    container.ldr_scene_frame = std::move(*ldr_frame);
    container.ldr_temp_frames = std::move(temp_frames);
    container.hdr_renderer = std::move(*hdr_renderer);
    return container;
}

const GpuTexture& RenderDataContainer::hdr_scene_frame_texture() const {
    return first_color(hdr_scene_frame, "HDR scene");
}

const GpuTexture& RenderDataContainer::ldr_scene_frame_texture() const {
    return first_color(ldr_scene_frame, "LDR scene");
}

const GpuTexture& RenderDataContainer::ldr_temp_frame_texture(std::size_t index) const {
    if (index >= ldr_temp_frames.size()) common::panic("A view has two LDR work frames, 0 and 1.");
    return first_color(ldr_temp_frames[index], "LDR work");
}

}  // namespace kelvane_impl::renderer
