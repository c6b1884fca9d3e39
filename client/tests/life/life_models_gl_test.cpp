// The traffic drawn through live meshes and the life material on a real GL
// context (a private Xvfb with Mesa), over a flat sea under a clear sky.
//
// life_models_lineup.png: what it shows is written in the test below.
// life_contrail.png: likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "client/life/live_mesh.hpp"
#include "client/testing/scene_shot.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::life {
namespace life_models_gl_test {

namespace ks = kelvane_impl::scene;
namespace rt = kelvane_impl::renderer::testing;
namespace tr = traffic;
using kelvane_core::color::Color;

class LifeModelsGl : public kelvane_graphics_gl::testing::GlTest {
protected:
    LifeModelsGl() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        rt::set_options(scene_, [](ks::SceneRenderingOptions& o) { o.clear_color = {150, 190, 230, 255}; });
        (void)rt::add_ground(scene_, {0, 0, -4000}, 16000.0f, Color{38, 78, 112, 255});
        const glm::vec3 towards_sun = glm::normalize(glm::vec3(0.35f, 0.85f, 0.4f));
        (void)ks::light::directional::DirectionalLightBuilder(
            ks::light::BaseLightBuilder(rt::placed({0, 100, 0}, glm::quat(glm::vec3(0, 1, 0), towards_sun))))
            .build(scene_.graph);
        root_ = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene_.graph);
        life_mesh_material(material_);
    }
    ~LifeModelsGl() override { std::filesystem::current_path(before_); }

    std::filesystem::path before_;
    ks::Scene scene_ = ks::Scene::create();
    NodeHandle root_;
    std::optional<MaterialResource> material_;
};

// The test frames' camera sees far: a metre to 8 km.
void add_far_camera(ks::Scene& scene, glm::vec3 eye, glm::vec3 target, float fov_degrees) {
    (void)scene.graph.add_node(
        ks::camera::CameraBuilder(rt::placed(eye, rt::looking_along(target - eye)))
            .with_projection(ks::camera::PerspectiveProjection{glm::radians(fov_degrees), 1.0f, 8000.0f})
            .build_node());
}

// Bows and noses along +x.
const glm::quat along_x = glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(0, 1, 0));

TEST_F(LifeModelsGl, EveryVesselAndAircraftLinedUp) {
    // Shown from above, looking down a lane of dark blue sea towards a pale
    // sky: on the left the vessels without lamps, on the right the same with
    // their lamps lit (yellow windows, white mastheads, green and red side
    // lights), each side lying broadside with the bows pointing into the
    // lane, from the near speedboats (white with a yellow seat) away to the
    // sailboats with red mainsails and white jibs, the green fishing boats,
    // the junks with red battened sails, the tugs, yachts and pirate ships
    // with square sails half hidden behind them, the ferries, the black
    // tankers, the container ships with their coloured stacks and the white
    // cruise ships at the back. Down the lane in the air, nearest first: the
    // four helicopters (red, yellow, blue, white), the planes (the first
    // towing the white logo banner reading VELARKIN), the jet and the white
    // blimp with its green belly and logo.
    std::vector<TrafficMesh> meshes;
    // Broadside to the camera, small ones nearest: beams (z extent) and
    // lengths (x extent) in metres.
    struct Placed {
        tr::Vessel kind;
        float beam, length;
    };
    const Placed row[] = {{tr::Vessel::Speedboat, 5, 16},  {tr::Vessel::Sailboat, 6, 24},
                          {tr::Vessel::Fishing, 9, 28},    {tr::Vessel::Junk, 9, 30},
                          {tr::Vessel::Tug, 11, 34},       {tr::Vessel::Yacht, 9, 38},
                          {tr::Vessel::Pirate, 12, 46},    {tr::Vessel::Ferry, 20, 110},
                          {tr::Vessel::Tanker, 34, 210},   {tr::Vessel::Container, 33, 230},
                          {tr::Vessel::Cruise, 28, 200}};
    std::size_t facets = 0;
    for (const bool lit : {false, true}) {
        // Without lamps on the left, with lamps on the right, bows to +x.
        float z = -40.0f;
        for (const Placed& p : row) {
            const std::string kind(game::scenery::vessel_words[static_cast<std::size_t>(p.kind)]);
            LiveMesh& mesh = meshes[traffic_mesh(meshes, scene_.graph, root_, kind, *material_)].mesh;
            const tr::Model model = tr::vessel_model(p.kind, 11, lit);
            facets += model.facets.size();
            z -= p.beam / 2.0f;
            const float x = lit ? 40.0f + p.length / 2.0f : -40.0f - p.length / 2.0f;
            push_model(mesh.vertices, model, along_x, {x, 0.0f, z});
            z -= p.beam / 2.0f + 22.0f;
        }
    }
    {
        std::vector<tr::Model> aircraft;
        for (std::uint32_t i = 0; i < 4; ++i) aircraft.push_back(tr::helicopter(i));
        for (std::uint32_t i = 0; i < 4; ++i) aircraft.push_back(tr::plane(i, i % 2 == 0));
        const tr::Model banner = tr::banner();
        aircraft[4].facets.insert(aircraft[4].facets.end(), banner.facets.begin(), banner.facets.end());
        aircraft.push_back(tr::jet());
        aircraft.push_back(tr::blimp());
        // Down the middle between the rows, noses to +x, nearest first;
        // the depth each takes.
        const float room[] = {22, 22, 22, 22, 20, 20, 20, 20, 48, 30};
        LiveMesh& mesh = meshes[traffic_mesh(meshes, scene_.graph, root_, "aircraft", *material_)].mesh;
        float z = 0.0f;
        for (std::size_t i = 0; i < aircraft.size(); ++i) {
            z -= room[i] / 2.0f;
            // The banner trails behind the first plane: it sits forward.
            const float x = i == 4 ? 25.0f : 0.0f;
            push_model(mesh.vertices, aircraft[i], along_x, {x, 30.0f + 2.0f * static_cast<float>(i), z});
            z -= room[i] / 2.0f + 6.0f;
            facets += aircraft[i].facets.size();
        }
    }
    EXPECT_GT(facets, 7000u);
    for (TrafficMesh& m : meshes) m.mesh.upload(scene_.graph);
    add_far_camera(scene_, {0.0f, 95.0f, 75.0f}, {0.0f, 0.0f, -240.0f}, 58.0f);

    auto shot = client::testing::shoot_scene(server, scene_, {960, 540});
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life_models_lineup",
                                                              shot->pixels, shot->width, shot->height));
}

TEST_F(LifeModelsGl, AJetLaysItsContrailAgainstTheSky) {
    // Shown from below and to the side against a blue sky with white clouds
    // (the engine's own faint dashed sky lines show too): the small white
    // jet flying to the right 3 s into its straight pass, and a white ribbon
    // of vapour starting just behind it, thin and bright at first, widening
    // and fading out towards the left, where the pass began.
    LiveMesh mesh = LiveMesh::make(scene_.graph, root_, "life_jet", *material_);
    tr::Visit pass;
    pass.middle = {0.0f, 600.0f, 0.0f};
    pass.direction = {1.0f, 0.0f, 0.0f};
    pass.travel = 2000.0f;
    const float speed = 240.0f, flown = 3.0f * speed;
    const tr::Pose pose = pass.at(flown);
    push_model(mesh.vertices, tr::jet(), along_x, pose.position);
    tr::contrails(mesh.late_vertices, pass, glm::vec3(0.0f), flown);
    ASSERT_FALSE(mesh.late_vertices.empty());
    mesh.upload(scene_.graph);
    add_far_camera(scene_, pose.position + glm::vec3(-200.0f, -170.0f, 360.0f),
                   pose.position + glm::vec3(-250.0f, 0.0f, 0.0f), 62.0f);

    auto shot = client::testing::shoot_scene(server, scene_, {640, 360});
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life_contrail", shot->pixels,
                                                              shot->width, shot->height));
}

}  // namespace life_models_gl_test
}  // namespace client::life
