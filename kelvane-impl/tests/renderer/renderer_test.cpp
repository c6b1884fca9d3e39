// The renderer on the recording server: what its creation makes and logs,
// the scaled frame size, and the scene render targets it refuses (one still
// loading is skipped and reported once; one that is not a rectangle stops
// the program).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using cache::testing::RecordingServer;
using kelvane_core::testing::StdoutCapture;

class RendererOnRecording : public ::testing::Test {
protected:
    Renderer make(glm::uvec2 size = {320, 180}) {
        auto made = Renderer::create(server, size, manager);
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
};

TEST_F(RendererOnRecording, CreationSubscribesToResourceEventsAndLogsTheCapabilities) {
    StdoutCapture log;
    const Renderer renderer = make();
    EXPECT_EQ(log.take(),
              "[INFO]: Graphics Server Capabilities\nServerCapabilities { max_uniform_block_size: 65536, "
              "uniform_buffer_offset_alignment: 16, max_lod_bias: 16.0 }\n");
    EXPECT_EQ(manager.state()->event_broadcaster.subscriber_count(), 2u);
    // The two debug renderers' line geometry.
    std::size_t debug_geometry = 0;
    for (const std::string& name : server->geometry_buffers)
        debug_geometry += name == "DebugGeometryBuffer" ? 1 : 0;
    EXPECT_EQ(debug_geometry, 2u);
    EXPECT_EQ(renderer.render_scale, 1.0f);
    EXPECT_EQ(renderer.clear_color, (kelvane_core::color::Color{0, 0, 0, 255}));
    EXPECT_FALSE(renderer.capture_requested);
    EXPECT_TRUE(renderer.scene_data.empty());
    EXPECT_EQ(renderer.quality_settings, QualitySettings{});
}

TEST_F(RendererOnRecording, ScaledFrameSizeByTable) {
    Renderer renderer = make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        glm::uvec2 frame;
        float scale;
        glm::uvec2 scaled;
    } cases[] = {
        {"unscaled", {320, 180}, 1.0f, {320, 180}},
        {"halves round away from zero", {5, 3}, 0.5f, {3, 2}},
        {"a scale of 0 is one pixel", {320, 180}, 0.0f, {1, 1}},
        {"a negative scale is one pixel", {320, 180}, -2.0f, {1, 1}},
        {"not a number is one pixel", {320, 180}, nan, {1, 1}},
        {"beyond 32 bits saturates", {4000000000u, 2}, 2.0f, {4294967295u, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.frame_size = c.frame;
        renderer.render_scale = c.scale;
        EXPECT_EQ(renderer.scaled_frame_size(), c.scaled);
    }
}

TEST_F(RendererOnRecording, ASceneWhoseRenderTargetIsLoadingIsSkippedAndReportedOnce) {
    Renderer renderer = make();
    scene::Scene scene = testing::three_cubes();
    testing::set_options(scene, [](scene::SceneRenderingOptions& o) {
        o.render_target = cache::TextureResource(kelvane_resource::UntypedResource::new_pending(
            kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    });
    StdoutCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        auto drawn = renderer.render_scene({0, 1}, scene, 0.0f, 0.0f, manager);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(*drawn, nullptr);
    }
    EXPECT_EQ(log.take(), "[ERROR]: The render target of scene 0:1 is not loaded; the scene is skipped.\n");
    EXPECT_TRUE(renderer.scene_data.empty());
}

TEST_F(RendererOnRecording, ASceneRenderTargetThatIsNotARectangleStopsTheProgram) {
    const auto target_of = [](kelvane_texture::TextureKind kind) {
        return cache::testing::texture_resource(kelvane_texture::Texture::render_target(kind));
    };
    for (const cache::TextureResource& target : {target_of(kelvane_texture::texture_kind::Cube{16}),
                                                 target_of(kelvane_texture::texture_kind::Volume{4, 4, 4})}) {
        EXPECT_DEATH(
            {
                Renderer renderer = make();
                scene::Scene scene = scene::Scene::create();
                testing::set_options(scene,
                                     [&](scene::SceneRenderingOptions& o) { o.render_target = target; });
                (void)renderer.render_scene({0, 1}, scene, 0.0f, 0.0f, manager);
            },
            "only rectangle textures can be used as render target!");
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
