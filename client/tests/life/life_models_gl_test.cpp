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
        (void)rt::add_ground(scene_, {0, 0, 0}, 6000.0f, Color{38, 78, 112, 255});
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
    // Shown, from the front left, over a dark blue sea against a pale sky:
    // the near row of vessels without lamps and the row behind it with
    // lamps lit (yellow windows, white masthead, green and red side lights),
    // each row from the small speedboat on the left to the long container
    // ship on the right: speedboat, sailboat with its white sails, fishing
    // boat, junk with its red battened sails, red tug, white yacht, brown
    // pirate ship with square sails and a black flag, blue-banded ferry,
    // white cruise ship, black tanker and the container ship with its
    // coloured stacks. In the air in front of them, left to right: the four
    // helicopters (red, yellow, blue, white), the two biplanes and two
    // monoplanes (the first towing the logo banner), the white blimp with
    // its green belly and logo, and the jet.
    std::vector<TrafficMesh> meshes;
    struct Placed {
        tr::Vessel kind;
        float length;
    };
    const Placed row[] = {{tr::Vessel::Speedboat, 16}, {tr::Vessel::Sailboat, 24}, {tr::Vessel::Fishing, 28},
                          {tr::Vessel::Junk, 30},      {tr::Vessel::Tug, 34},      {tr::Vessel::Yacht, 38},
                          {tr::Vessel::Pirate, 46},    {tr::Vessel::Ferry, 110},   {tr::Vessel::Cruise, 200},
                          {tr::Vessel::Tanker, 210},   {tr::Vessel::Container, 230}};
    std::size_t facets = 0;
    for (const bool lit : {false, true}) {
        float x = 0.0f;
        const float z = lit ? -60.0f : 0.0f;
        for (const Placed& p : row) {
            const std::string kind(game::scenery::vessel_words[static_cast<std::size_t>(p.kind)]);
            LiveMesh& mesh = meshes[traffic_mesh(meshes, scene_.graph, root_, kind, *material_)].mesh;
            const tr::Model model = tr::vessel_model(p.kind, 11, lit);
            facets += model.facets.size();
            push_model(mesh.vertices, model, along_x, {x + p.length / 2.0f, 0.0f, z});
            x += p.length + 14.0f;
        }
    }
    {
        std::vector<tr::Model> aircraft;
        for (std::uint32_t i = 0; i < 4; ++i) aircraft.push_back(tr::helicopter(i));
        for (std::uint32_t i = 0; i < 4; ++i) aircraft.push_back(tr::plane(i, i % 2 == 0));
        const tr::Model banner = tr::banner();
        aircraft[4].facets.insert(aircraft[4].facets.end(), banner.facets.begin(), banner.facets.end());
        aircraft.push_back(tr::blimp());
        aircraft.push_back(tr::jet());
        const float room[] = {26, 26, 26, 26, 84, 24, 24, 28, 70, 50};
        LiveMesh& mesh = meshes[traffic_mesh(meshes, scene_.graph, root_, "aircraft", *material_)].mesh;
        float x = 10.0f;
        for (std::size_t i = 0; i < aircraft.size(); ++i) {
            // The banner trails behind the first plane: room for it first.
            const float nose_room = i == 4 ? room[i] - 12.0f : room[i] / 2.0f;
            push_model(mesh.vertices, aircraft[i], along_x, {x + nose_room, 28.0f, 50.0f});
            x += room[i] + 8.0f;
            facets += aircraft[i].facets.size();
        }
    }
    EXPECT_GT(facets, 7000u);
    for (TrafficMesh& m : meshes) m.mesh.upload(scene_.graph);
    add_far_camera(scene_, {-40.0f, 70.0f, 230.0f}, {330.0f, 0.0f, -40.0f}, 60.0f);

    auto shot = client::testing::shoot_scene(server, scene_, {960, 540});
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life_models_lineup",
                                                              shot->pixels, shot->width, shot->height));
}

TEST_F(LifeModelsGl, AJetLaysItsContrailAgainstTheSky) {
    // Shown, from below and to the side against the pale sky: the jet flying
    // to the right 3 s into its straight pass, a white ribbon of vapour
    // starting a little behind it as two thin engine lines that widen,
    // merge and thin out towards the left, where the pass began.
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
    add_far_camera(scene_, pose.position + glm::vec3(-260.0f, -260.0f, 520.0f),
                   pose.position + glm::vec3(-260.0f, 0.0f, 0.0f), 60.0f);

    auto shot = client::testing::shoot_scene(server, scene_, {640, 360});
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "life_contrail", shot->pixels,
                                                              shot->width, shot->height));
}

}  // namespace life_models_gl_test
}  // namespace client::life
