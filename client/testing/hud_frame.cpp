#include "client/testing/hud_frame.hpp"

#include <fmt/format.h>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"

namespace client::testing {

namespace kg = kelvane_graphics;
namespace kr = kelvane_impl::renderer;

std::expected<std::vector<std::uint8_t>, std::string> draw_hud_frame(
    const std::shared_ptr<kg::GraphicsServer>& server, const kr::RendererResources& resources,
    kelvane_ui::UserInterface& ui, kelvane_ui::Color backdrop) {
    const glm::vec2 screen = ui.screen_size();
    const auto width = std::int32_t(screen.x);
    const auto height = std::int32_t(screen.y);
    ui.update(screen, 0.0f);
    kelvane_ui::UiDrawList drawing;
    ui.paint(drawing);

    auto depth = server->create_2d_render_target("HudFrameDepth", kg::PixelKind::D24S8, width, height);
    auto colour = server->create_2d_render_target("HudFrameColor", kg::PixelKind::RGBA8, width, height);
    if (!depth || !colour) return std::unexpected(std::string("the HUD frame's targets cannot be made"));
    auto frame =
        server->create_frame_buffer(kg::Attachment{kg::AttachmentKind::DepthStencil, *depth, 0, std::nullopt},
                                    {kg::Attachment{kg::AttachmentKind::Color, *colour, 0, std::nullopt}});
    if (!frame) return std::unexpected(fmt::format("the HUD frame cannot be made: {}", frame.error()));
    (*frame)->clear(kr::Viewport{{0, 0}, {width, height}}, backdrop, 1.0f, 0);

    auto ui_renderer = kr::UiRenderer::create(*server);
    if (!ui_renderer) return std::unexpected(fmt::format("no UI renderer: {}", ui_renderer.error()));
    kelvane_resource::ResourceManager manager(std::make_shared<kelvane_core::task::TaskPool>(1, "hud-frame"));
    kr::cache::TextureCache textures;
    kr::cache::UniformBufferCache uniforms(server);
    kr::cache::ShaderCache shaders;
    auto allocator = kr::cache::UniformMemoryAllocator::for_capabilities(server->capabilities());
    kr::UiFrameBuffers frame_buffers;
    kr::RenderPassStatistics statistics;
    kr::UiFrameContext context{*server,      *frame,        glm::uvec2(width, height),
                               1.0f,         resources,     textures,
                               uniforms,     shaders,       allocator,
                               *ui_renderer, frame_buffers, statistics};
    auto drawn = kr::render_ui(context, kr::UiRenderInfo{&ui, drawing, manager, std::nullopt});
    if (!drawn) return std::unexpected(fmt::format("the HUD frame does not draw: {}", drawn.error()));
    auto pixels = (*frame)->read_pixels(kg::ReadTarget::color(0));
    if (!pixels) return std::unexpected(std::string("the HUD frame does not read back"));
    return std::move(*pixels);
}

}  // namespace client::testing
