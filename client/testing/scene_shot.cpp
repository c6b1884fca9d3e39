#include "client/testing/scene_shot.hpp"

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::testing {

namespace kg = kelvane_graphics;
namespace kr = kelvane_impl::renderer;

namespace scene_shot_detail {

kg::GpuFrameBuffer off_screen(kg::GraphicsServer& server, glm::uvec2 size) {
    auto color = server.create_2d_render_target("SceneShot", kg::PixelKind::RGBA8, size.x, size.y);
    auto depth = server.create_2d_render_target("SceneShotDepth", kg::PixelKind::D24S8, size.x, size.y);
    if (!color || !depth) return nullptr;
    auto frame =
        server.create_frame_buffer(kg::Attachment{kg::AttachmentKind::DepthStencil, *depth, 0, std::nullopt},
                                   {kg::Attachment{kg::AttachmentKind::Color, *color, 0, std::nullopt}});
    return frame ? *frame : nullptr;
}

}  // namespace scene_shot_detail

std::expected<DrawnScene, std::string> draw_scene(const std::shared_ptr<kg::GraphicsServer>& server,
                                                  kelvane_impl::scene::Scene& scene, glm::uvec2 size,
                                                  int frames) {
    ::setenv("KELVANE_SSAO_SEED", "1", 1);
    DrawnScene drawn;
    drawn.manager = std::make_unique<kelvane_resource::ResourceManager>(
        std::make_shared<kelvane_core::task::TaskPool>(1, "scene-shot"));
    const kelvane_resource::ResourceManager& manager = *drawn.manager;
    auto made = kr::Renderer::create(server, size, manager);
    if (!made) return std::unexpected(fmt::format("no renderer: {}", made.error()));
    kr::Renderer& renderer = drawn.renderer.emplace(std::move(*made));
    renderer.back_buffer = scene_shot_detail::off_screen(*server, size);
    if (!renderer.back_buffer) return std::unexpected(std::string("the scene shot's frame cannot be made"));
    kr::QualitySettings quality = renderer.quality_settings;
    // Cascades small enough for a software rasteriser.
    quality.csm_shadow_map_size = 1024;
    if (auto set = renderer.set_quality_settings(quality); !set)
        return std::unexpected(fmt::format("the quality settings are refused: {}", set.error()));
    for (int i = 0; i < std::max(frames, 1); ++i) {
        const glm::uvec2 scaled = renderer.scaled_frame_size();
        scene.graph.update(glm::vec2(scaled), 0.0f, kelvane_impl::scene::graph::GraphUpdateSwitches{});
        renderer.server->invalidate_resource_bindings_cache();
        renderer.statistics.counters = {};
        renderer.uniform_buffer_cache.reset();
        renderer.uniform_memory_allocator.clear();
        renderer.dynamic_surface_cache.clear();
        renderer.back_buffer->clear(kg::Viewport{{0, 0}, {std::int32_t(scaled.x), std::int32_t(scaled.y)}},
                                    renderer.clear_color, 1.0f, 0);
        auto rendered = renderer.render_scene(SHOT_SCENE, scene, 0.0f, 0.0f, manager);
        if (!rendered) return std::unexpected(fmt::format("the scene does not draw: {}", rendered.error()));
    }
    return drawn;
}

std::expected<SceneShot, std::string> shoot_scene(const std::shared_ptr<kg::GraphicsServer>& server,
                                                  kelvane_impl::scene::Scene& scene, glm::uvec2 size,
                                                  int frames) {
    auto drawn = draw_scene(server, scene, size, frames);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    auto captured = drawn->renderer->read_finished_frame();
    if (!captured) return std::unexpected(fmt::format("the frame does not read back: {}", captured.error()));
    if (!captured->pixels) return std::unexpected(std::string("no pixels were read"));
    return SceneShot{std::move(*captured->pixels), captured->width, captured->height};
}

}  // namespace client::testing
