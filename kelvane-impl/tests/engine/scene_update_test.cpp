// The scene stage of a step: which scenes are updated, with what frame.

#include <gtest/gtest.h>

#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using scene::base::BaseBuilder;

struct SceneStageFixture : ::testing::Test {
    std::shared_ptr<Lines> record = std::make_shared<Lines>();
    scene::SceneContainer scenes{kelvane_sound::context::SoundEngine()};
    const glm::vec2 no_window{1.0f, 1.0f};

    // A scene with one probe node; the probe's frame is handed back.
    std::pair<SceneHandle, NodeHandle> add_probed_scene(
        BaseBuilder builder = BaseBuilder().with_name("probe")) {
        SceneHandle scene = scenes.add(scene::Scene::create());
        NodeHandle node = scenes[scene].graph.add_node(
            scene::node::Node(FrameProbe(std::move(builder).build_base(), record)));
        return {scene, node};
    }
    glm::vec2 frame_of(SceneHandle scene, NodeHandle node) {
        return *scenes[scene].graph[node].cast<FrameProbe>()->frame;
    }
};

TEST_F(SceneStageFixture, FrameIsTheRenderTargetsElseTheWindows) {
    auto [drawn_into_texture, textured_probe] = add_probed_scene();
    scenes[drawn_into_texture].rendering_options.get_value_mut_silent().render_target =
        kelvane_texture::texture_resource::new_render_target(512, 256);
    auto [on_screen, screen_probe] = add_probed_scene();
    update_scenes(scenes, no_window, 1.0f / 120.0f);

    EXPECT_EQ(frame_of(drawn_into_texture, textured_probe), glm::vec2(512.0f, 256.0f));
    EXPECT_EQ(frame_of(on_screen, screen_probe), no_window);
}

TEST_F(SceneStageFixture, CubeRenderTargetStopsTheProgram) {
    auto [scene, probe] = add_probed_scene();
    scenes[scene].rendering_options.get_value_mut_silent().render_target =
        kelvane_texture::texture_resource::new_cube_render_target(64);
    EXPECT_DEATH(update_scenes(scenes, no_window, 1.0f / 120.0f),
                 "only rectangle textures can be used as render target!");
}

TEST_F(SceneStageFixture, DisabledSceneKeepsItsMessagesUntilEnabled) {
    auto [scene, probe] = add_probed_scene();
    update_scenes(scenes, no_window, 1.0f / 120.0f);
    record->clear();
    scenes[scene].enabled.set_value_and_mark(false);
    scenes[scene].graph[probe].base_mut().local_transform_mut().set_local_position({1.0f, 2.0f, 3.0f});
    update_scenes(scenes, no_window, 1.0f / 120.0f);

    EXPECT_TRUE(record->empty());
    EXPECT_EQ(glm::vec3(scenes[scene].graph[probe].base().global_transform[3]), glm::vec3(0.0f));

    scenes[scene].enabled.set_value_and_mark(true);
    update_scenes(scenes, no_window, 1.0f / 120.0f);
    EXPECT_EQ(*record, Lines{"probe update"});
    EXPECT_EQ(glm::vec3(scenes[scene].graph[probe].base().global_transform[3]), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(SceneStageFixture, ShortLifetimeEndsInTheFirstStepAfterOneUpdate) {
    auto [scene, probe] = add_probed_scene(BaseBuilder().with_name("spark").with_lifetime(0.005f));
    update_scenes(scenes, no_window, 1.0f / 120.0f);

    EXPECT_EQ(*record, Lines{"spark update"});
    EXPECT_EQ(scenes[scene].graph.try_get(probe), nullptr);
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
