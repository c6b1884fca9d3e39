// A probe face's sight on the recording server: the same still scene seen
// twice is the same sight; each thing the face's passes read, changed, makes
// another; and what the face cannot tell from its inputs gives none, so that
// the face is drawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/face_sight.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace renderer::testing;
using cache::testing::quiet_manager;
using cache::testing::RecordingServer;
using kelvane_core::sstorage::ImmutableString;

// A still scene: the ground, three cubes (the first textured), a point light
// that casts no shadow, and an every-frame probe in front of the cubes whose
// −Z face looks at them.
struct Still {
    scene::Scene scene = three_cubes();
    scene::node::NodeHandle probe;
    scene::node::NodeHandle textured;
    scene::node::NodeHandle light;
    cache::TextureResource texture = cache::testing::texture_resource(
        cache::testing::texture_2x2({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    kelvane_material::MaterialResource material = standard_material(Color{200, 200, 200, 255});
    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    cache::TextureCache textures;
    kelvane_resource::ResourceManager manager = quiet_manager();
    QualitySettings quality;
    Color clear_color{0, 0, 0, 255};
    bool extra_passes = false;
    std::vector<kelvane_graphics::GpuTexture> finished;

    Still() {
        material.data_ref().get_mut().bind("diffuseTexture", texture);
        textured = add_mesh(scene, surface_of(SurfaceData::make_cube(glm::mat4(1.0f))), material,
                            placed({0, 2.5f, 0}));
        light = scene::light::point::PointLightBuilder(
                    scene::light::BaseLightBuilder(placed({0, 3, 2}).with_cast_shadows(false)))
                    .with_radius(8.0f)
                    .build(scene.graph);
        probe = scene.graph.add_node(scene::probe::ReflectionProbeBuilder(placed({0, 1, 6}))
                                         .with_resolution(16)
                                         .with_update_mode(scene::probe::UpdateMode::EachFrame)
                                         .build_node());
    }

    scene::probe::ReflectionProbe& probe_node() {
        return *scene.graph[probe].cast_mut<scene::probe::ReflectionProbe>();
    }

    // The −Z face's sight this frame.
    std::optional<FaceSight> sight() {
        scene.graph.update({64, 64}, 0.0f, scene::graph::GraphUpdateSwitches{});
        const ObserversCollection views = collect_observers(scene.graph, {64, 64}, 0.0f);
        EXPECT_EQ(views.reflection_probes.size(), 6u);
        if (views.reflection_probes.size() != 6u) return std::nullopt;
        const Observer& face = views.reflection_probes[5];
        cache::DynamicSurfaceCache surfaces;
        const bundle::RenderDataBundleStorage storage =
            bundle::RenderDataBundleStorage::from_graph(scene.graph, face.render_mask, face.observer_info,
                                                        ImmutableString("GBuffer"), true, 0.0f, surfaces);
        EXPECT_FALSE(storage.bundles.empty());
        return face_sight(FaceSightInputs{*server, textures, manager, face, scene, storage, quality,
                                          clear_color, 0.5f, extra_passes, finished});
    }
};

TEST(FaceSight, AStillSceneIsSeenAlikeAndEachChangeInItIsSeen) {
    {
        Still still;
        const auto first = still.sight();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(still.sight(), first) << "nothing moved";
    }
    struct Change {
        std::string what;
        std::function<void(Still&)> make;
    };
    const std::vector<Change> changes{
        {"the capture point moved",
         [](Still& s) {
             s.probe_node().rendering_position.set_value_and_mark({0, 0, 0.5f});
         }},
        {"a cube moved",
         [](Still& s) {
             s.scene.graph[s.textured].base_mut().local_transform_mut().set_local_position({0.2f, 2.5f, 0});
         }},
        {"a material's value changed",
         [](Still& s) {
             s.material.data_ref().get_mut().set_property("diffuseColor", Color{9, 9, 9, 255});
         }},
        {"a bound texture's texels changed",
         [](Still& s) { auto bytes = s.texture.data_ref().get_mut().modify_bytes(); }},
        {"a bound texture's sampler changed",
         [](Still& s) {
             s.texture.data_ref().get_mut().set_s_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
         }},
        {"a light's colour changed",
         [](Still& s) {
             s.scene.graph[s.light].cast_mut<scene::light::point::PointLight>()->base_light.set_color(
                 Color{255, 0, 0, 255});
         }},
        {"the renderer's clear colour changed",
         [](Still& s) {
             s.clear_color = Color{1, 2, 3, 255};
         }},
        {"the fog thickened", [](Still& s) { set_options(s.scene, [](auto& o) { o.fog_density = 0.5f; }); }},
        {"a debug line was added",
         [](Still& s) {
             s.scene.drawing_context.add_line({{0, 0, 0}, {1, 1, 1}, Color{255, 255, 255, 255}});
         }},
        {"the quality changed", [](Still& s) { s.quality.use_ssao = !s.quality.use_ssao; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Still still;
        const auto before = still.sight();
        ASSERT_TRUE(before.has_value());
        change.make(still);
        const auto after = still.sight();
        ASSERT_TRUE(after.has_value());
        EXPECT_NE(*after, *before);
        EXPECT_EQ(still.sight(), after) << "and then it stands still again";
    }
}

TEST(FaceSight, WhatTheFaceCannotTellFromItsInputsGivesNoSight) {
    struct Case {
        std::string what;
        std::function<void(Still&)> make;
    };
    const std::vector<Case> cases{
        {"a bound texture the GPU draws",
         [](Still& s) {
             s.material.data_ref().get_mut().bind(
                 "diffuseTexture", cache::testing::texture_resource(kelvane_texture::Texture::render_target(
                                       kelvane_texture::texture_kind::Rectangle{4, 4})));
         }},
        {"a light that maps its shadow",
         [](Still& s) { s.scene.graph[s.light].base_mut().cast_shadows.set_value_and_mark(true); }},
        {"occlusion culling", [](Still& s) { s.quality.use_occlusion_culling = true; }},
        {"light occlusion culling", [](Still& s) { s.quality.use_light_occlusion_culling = true; }},
        {"an extra pass", [](Still& s) { s.extra_passes = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Still still;
        ASSERT_TRUE(still.sight().has_value());
        c.make(still);
        EXPECT_EQ(still.sight(), std::nullopt);
    }
}

// The finished cube of a probe captured once does not change until the
// probe is captured anew, into another cube.
TEST(FaceSight, AFinishedProbeCubeBoundToAMaterialIsSeenByItsGpuTexture) {
    Still still;
    const cache::TextureResource cube = cache::testing::texture_resource(
        kelvane_texture::Texture::render_target(kelvane_texture::texture_kind::Cube{4}));
    still.material.data_ref().get_mut().bind("diffuseTexture", cube);
    ASSERT_EQ(still.sight(), std::nullopt);
    const cache::TextureRenderData* gpu = still.textures.get(*still.server, still.manager, cube);
    ASSERT_NE(gpu, nullptr);
    still.finished = {gpu->gpu_texture};
    const auto first = still.sight();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(still.sight(), first);

    const cache::TextureResource other = cache::testing::texture_resource(
        kelvane_texture::Texture::render_target(kelvane_texture::texture_kind::Cube{4}));
    ASSERT_TRUE(
        still.textures
            .register_render_target(*still.server, cube,
                                    still.textures.get(*still.server, still.manager, other)->gpu_texture)
            .has_value());
    still.finished.push_back(still.textures.get(*still.server, still.manager, cube)->gpu_texture);
    const auto recaptured = still.sight();
    ASSERT_TRUE(recaptured.has_value());
    EXPECT_NE(*recaptured, *first) << "the probe's new capture is another GPU texture";
}

}  // namespace
}  // namespace kelvane_impl::renderer
