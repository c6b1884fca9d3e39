#include "kelvane-impl/renderer/ui_frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/renderer/bundle/resource_lock.hpp"
#include "kelvane-impl/renderer/preload.hpp"
#include "kelvane-ui/font/page.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
namespace tk = kelvane_texture::texture_kind;
using bundle::loaded_data;

namespace {

struct TargetFacts {
    std::size_t width = 0;
    std::size_t height = 0;
    kg::PixelKind pixel_kind = kg::PixelKind::RGBA8;
};

// The target's size and pixel kind when it is a loaded rectangle texture.
std::optional<TargetFacts> target_facts(const TextureResource& target) {
    const auto guard = target.untyped.lock();
    const auto* texture = loaded_data<kelvane_texture::Texture>(guard);
    if (texture == nullptr) return std::nullopt;
    const auto* rectangle = std::get_if<tk::Rectangle>(&texture->kind());
    if (rectangle == nullptr) return std::nullopt;
    return TargetFacts{rectangle->width, rectangle->height, cache::gpu_pixel_kind(texture->pixel_kind())};
}

// The frame buffer kept for the target, made anew when its colour texture
// no longer has the target's size and pixel kind. `replaced` tells that an
// earlier one was dropped.
kg::GpuResult<GpuFrameBuffer> target_frame_buffer(UiFrameContext& context, std::uint64_t key,
                                                  const TargetFacts& facts, bool& replaced) {
    replaced = false;
    const glm::vec2 size(float(facts.width), float(facts.height));
    auto found = context.frame_buffers.find(key);
    if (found != context.frame_buffers.end()) {
        const auto attachments = found->second->color_attachments();
        const kg::GpuTexture texture = attachments.empty() ? nullptr : attachments.front().texture;
        const std::optional<kg::GpuTextureKind> kind =
            texture ? std::optional<kg::GpuTextureKind>(texture->kind()) : std::nullopt;
        const auto* rectangle = kind ? std::get_if<kg::texture_kind::Rectangle>(&*kind) : nullptr;
        if (rectangle == nullptr)
            return std::unexpected(
                kg::FrameworkError::custom("ui can be rendered only in rectangle texture!"));
        if (rectangle->width == facts.width && rectangle->height == facts.height &&
            texture->pixel_kind() == facts.pixel_kind)
            return found->second;
    }
    auto made = make_ui_frame_buffer(size, context.server, facts.pixel_kind);
    if (!made) return std::unexpected(std::move(made.error()));
    replaced = found != context.frame_buffers.end();
    context.frame_buffers.insert_or_assign(key, *made);
    return *made;
}

// A texture side as a viewport side, saturated.
std::int32_t pixels(std::size_t side) {
    return static_cast<std::int32_t>(std::min<std::size_t>(side, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Viewport ui_back_buffer_viewport(glm::uvec2 frame_size, float render_scale) {
    const auto side = [&](std::uint32_t length) {
        return std::max<std::int32_t>(
            1, common::saturating_cast<std::int32_t>(std::round(float(length) * render_scale)));
    };
    return Viewport{{0, 0}, {side(frame_size.x), side(frame_size.y)}};
}

kg::GpuResult<GpuFrameBuffer> make_ui_frame_buffer(glm::vec2 frame_size, kg::GraphicsServer& server,
                                                   kg::PixelKind pixel_kind) {
    const auto width = common::saturating_cast<std::uint32_t>(frame_size.x);
    const auto height = common::saturating_cast<std::uint32_t>(frame_size.y);
    auto color = server.create_2d_render_target("UiFbTexture", pixel_kind, width, height);
    if (!color) return std::unexpected(std::move(color.error()));
    auto depth = server.create_2d_render_target("UiDepthStencil", kg::PixelKind::D24S8, width, height);
    if (!depth) return std::unexpected(std::move(depth.error()));
    return server.create_frame_buffer(
        kg::Attachment{kg::AttachmentKind::DepthStencil, std::move(*depth), 0, std::nullopt},
        {kg::Attachment{kg::AttachmentKind::Color, std::move(*color), 0, std::nullopt}});
}

std::expected<void, kg::FrameworkError> render_ui(UiFrameContext& context, const UiRenderInfo& info) {
    const auto scope = context.server.begin_scope(fmt::format("UI {}", fmt::ptr(info.user_interface)));

    GpuFrameBuffer target = context.back_buffer;
    glm::vec2 frame_size(float(context.frame_size.x), float(context.frame_size.y));
    Viewport viewport = ui_back_buffer_viewport(context.frame_size, context.render_scale);
    if (info.render_target) {
        const std::optional<TargetFacts> facts = target_facts(*info.render_target);
        const auto key = static_cast<std::uint64_t>(
            reinterpret_cast<std::uintptr_t>(info.render_target->untyped.identity()));
        if (!facts) return std::unexpected(kg::FrameworkError::custom("invalid render target state"));
        bool replaced = false;
        auto made = target_frame_buffer(context, key, *facts, replaced);
        if (!made) return std::unexpected(std::move(made.error()));
        // The texture cache would keep handing out the old colour texture.
        if (replaced) context.texture_cache.unload(*info.render_target);
        target = *made;
        frame_size = glm::vec2(float(facts->width), float(facts->height));
        viewport = Viewport{{0, 0}, {pixels(facts->width), pixels(facts->height)}};
        target->clear(viewport, info.clear_color, 0.0f, 0);
    }

    UiRenderInput input{context.server,
                        target,
                        info.drawing,
                        context.renderer_resources,
                        context.texture_cache,
                        context.uniform_buffer_cache,
                        context.shader_cache,
                        context.uniform_memory_allocator,
                        info.resource_manager,
                        viewport,
                        frame_size};
    // A texture keeps its top row first; the back buffer its bottom row.
    input.top_row_first = info.render_target.has_value();
    auto drawn = context.ui_renderer.render(input);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    context.statistics += *drawn;

    if (info.render_target) {
        auto registered = context.texture_cache.try_register(context.server, *info.render_target,
                                                             target->color_attachments().front().texture);
        if (!registered) return std::unexpected(std::move(registered.error()));
    }
    return {};
}

void preload_font(kg::GraphicsServer& server, cache::TextureCache& texture_cache,
                  const kelvane_resource::ResourceManager& manager, const kelvane_ui::FontResource& font) {
    for (const auto& texture : kelvane_ui::font_page_textures(font.untyped))
        preload_texture(server, texture_cache, manager, texture);
}

}  // namespace kelvane_impl::renderer
