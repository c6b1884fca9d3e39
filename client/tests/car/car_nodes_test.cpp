// The car on the track without a window: the car look from the track's sun,
// the stock car's node tree, its skins and bones, and what a frame moves.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/car/car_mesh/skin.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
using game::sim::car::CarParams;
using kelvane_core::color::Color;

// The car shader is read from data/shaders/ under the working folder.
class CarOnTrack : public ::testing::Test {
protected:
    CarOnTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~CarOnTrack() override { std::filesystem::current_path(before_); }

    cm::NodeHandle sun(glm::quat rotation, Color color = Color::opaque(255, 255, 255),
                       float intensity = 1.0f) {
        return ks::light::directional::DirectionalLightBuilder(
                   ks::light::BaseLightBuilder(
                       ks::base::BaseBuilder().with_name("Sun").with_local_transform(
                           ks::transform::TransformBuilder().with_local_rotation(rotation).build()))
                       .with_color(color)
                       .with_intensity(intensity))
            .build(scene.graph);
    }

    cm::CarLook look() {
        return cm::CarLook::make(scene, sun(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)),
                                 std::make_shared<client::scene::env_probes::EnvProbes>());
    }

    cm::CarAppearance stock_appearance() const {
        return cm::CarAppearance::of(game::wire::style::CarStyle{}, Color::opaque(200, 30, 40), "Ana", "PT");
    }

    cm::CarNodes stock_car() {
        return cm::CarNodes::build(scene, CarParams::gt_v10(), stock_appearance(), "local_car", look());
    }

    std::optional<cm::NodeHandle> named(cm::NodeHandle from, std::string_view name) const {
        return scene.graph.find(from,
                                [&](const ks::node::Node& n) { return n.base().name().text() == name; });
    }

    const ks::mesh::Mesh& mesh_named(cm::NodeHandle from, std::string_view name) const {
        const auto handle = named(from, name);
        EXPECT_TRUE(handle.has_value()) << name;
        const auto* mesh = scene.graph.try_get(*handle)->cast<ks::mesh::Mesh>();
        EXPECT_NE(mesh, nullptr) << name;
        return *mesh;
    }

    glm::vec3 scale_of(cm::NodeHandle handle) const {
        return *scene.graph.try_get(handle)->base().local_transform().local_scale();
    }

    template <class T>
    static const T* property(const cm::MaterialResource& resource, std::string_view name) {
        auto data = resource.data_ref();
        const auto* binding = data->binding_ref("properties");
        const auto* group = std::get_if<kelvane_material::material_binding::PropertyGroup>(binding);
        const auto* found = group ? group->value.property_ref(name) : nullptr;
        return found ? std::get_if<T>(found) : nullptr;
    }

    ks::Scene scene = ks::Scene::create();

private:
    std::filesystem::path before_;
};

TEST_F(CarOnTrack, TheCarLookTakesTheSunsAxisAndLinearColour) {
    struct Case {
        glm::quat rotation;
        Color color;
        float intensity;
        glm::vec3 direction;
        glm::vec3 colour;
    };
    const float half = std::sqrt(0.5f);
    const std::vector<Case> cases{
        {glm::quat(1.0f, 0.0f, 0.0f, 0.0f), Color::opaque(255, 255, 255), 2.0f, {0, 1, 0}, {2, 2, 2}},
        {glm::quat(0.0f, 1.0f, 0.0f, 0.0f), Color::opaque(128, 0, 0), 1.0f, {0, -1, 0}, {0.2195f, 0, 0}},
        {glm::quat(half, half, 0.0f, 0.0f), Color::opaque(0, 255, 0), 1.0f, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const auto made = cm::CarLook::make(scene, sun(c.rotation, c.color, c.intensity),
                                            std::make_shared<client::scene::env_probes::EnvProbes>());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(made.sun_direction[i], c.direction[i], 1e-5f) << i;
            EXPECT_NEAR(made.sun_color[i], c.colour[i], 1e-4f) << i;
        }
    }
    const auto lamp = ks::light::point::PointLightBuilder(
                          ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("x")))
                          .build(scene.graph);
    EXPECT_EQ(common::testing::panic_text([&] {
                  (void)cm::CarLook::make(scene, lamp,
                                          std::make_shared<client::scene::env_probes::EnvProbes>());
              }),
              "the track's sun 'x' is not a directional light");
}

TEST_F(CarOnTrack, MaterialsAndRimsCarryTheLookValues) {
    const auto made = look();
    auto rim = cm::embed(made.rim(2, Color::opaque(1, 2, 3), Color::opaque(4, 5, 6), 0.25f, 7));
    EXPECT_EQ(property<kelvane_material::material_property::UInt>(rim, "surfaceKind")->value, 6u);
    EXPECT_FLOAT_EQ(property<kelvane_material::material_property::Float>(rim, "roughness")->value, 0.35f);
    EXPECT_FLOAT_EQ(property<kelvane_material::material_property::Float>(rim, "coat")->value, 0.5f);
    EXPECT_EQ(property<kelvane_material::material_property::UInt>(rim, "rimStyle")->value, 7u);
    auto metal = cm::embed(made.rim(1, Color::opaque(1, 2, 3), Color::opaque(4, 5, 6), 0.25f, 0));
    EXPECT_EQ(property<kelvane_material::material_property::UInt>(metal, "surfaceKind")->value, 1u);
    EXPECT_FLOAT_EQ(property<kelvane_material::material_property::Float>(metal, "roughness")->value, 0.38f);
}

TEST_F(CarOnTrack, TheStockCarIsOneTreeOfNamedNodes) {
    const cm::CarNodes car = stock_car();
    EXPECT_EQ(scene.graph.try_get(car.root)->base().name().text(), "local_car");
    for (std::string_view name :
         {"body", "helmet", "steering", "steering_wheel", "wheel_0", "ski_3", "lower_front_2",
          "drive_shaft_3", "digit_0_0", "digit_1_6", "digit_2_6", "parts", "rims", "rim_blur"})
        EXPECT_TRUE(named(car.root, name).has_value()) << name;

    EXPECT_EQ(mesh_named(car.root, "parts").surfaces().size(), 10u);
    EXPECT_EQ(mesh_named(car.root, "rims").surfaces().size(), 2u);
    EXPECT_EQ(mesh_named(car.root, "rim_blur").surfaces().size(), 1u);
    EXPECT_FALSE(*scene.graph.try_get(car.rim_blur)->base().cast_shadows);
    EXPECT_EQ(car.looks.size(), 21u);
    EXPECT_EQ(car.tyre_fronts, (std::vector<bool>{true, false}));
    EXPECT_EQ(car.spin_materials.size(), 3u);

    // The bones: per wheel the wheel, the ski and the 14 links, then the 21 digit segments.
    const auto& bones = *mesh_named(car.root, "parts").surfaces().front().bones;
    ASSERT_EQ(bones.size(), 85u);
    const auto name_of = [&](std::size_t i) {
        return std::string(scene.graph.try_get(bones[i])->base().name().text());
    };
    EXPECT_EQ(name_of(0), "wheel_0");
    EXPECT_EQ(name_of(1), "ski_0");
    EXPECT_EQ(name_of(2), "lower_front_0");
    EXPECT_EQ(name_of(15), "outer_boot_0");
    EXPECT_EQ(name_of(16), "wheel_1");
    EXPECT_EQ(name_of(64), "digit_0_0");
    EXPECT_EQ(name_of(84), "digit_2_6");

    std::vector<cm::NodeHandle> stack{car.root};
    std::size_t count = 0;
    while (!stack.empty()) {
        const auto* node = scene.graph.try_get(stack.back());
        stack.pop_back();
        ++count;
        EXPECT_EQ(node->base().render_mask->bits, 2u) << node->base().name().text();
        for (auto child : node->base().children) stack.push_back(child);
    }
    EXPECT_EQ(count,
              1u + 4u + 85u + 3u + 2u);  // root, body, helmet, steering, its wheel, bones, meshes, booster
}

TEST_F(CarOnTrack, ThePaintTakesTheAppearance) {
    auto appearance = stock_appearance();
    appearance.paint_angle = 90.0f;
    const auto car = cm::CarNodes::build(scene, CarParams::gt_v10(), appearance, "local_car", look());
    EXPECT_FLOAT_EQ(property<kelvane_material::material_property::Float>(car.paint, "paintAngle")->value,
                    1.5707963f);
    const auto* sections =
        property<kelvane_material::material_property::Vector4Array>(car.paint, "bodySections");
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->value.size(), 16u);
    for (const auto& s : sections->value) EXPECT_GT(s.z, s.y);
    EXPECT_EQ(car.drawn_looks(scene.graph), (cm::DrawnLooks{0, 0, 0.35f, 0.0f, false, false, 0}));
}

TEST_F(CarOnTrack, ATunedCarThatCannotBeDrawnIsDrawnAsTheStockCar) {
    CarParams tuned = CarParams::gt_v10();
    for (auto& wheel : tuned.wheels) wheel.width = game::sim::Fixed(0.1);
    const auto car = cm::CarNodes::build(scene, tuned, stock_appearance(), "local_car", look());
    EXPECT_EQ(car.looks.size(), 21u);
    EXPECT_TRUE(named(car.root, "rims").has_value());
}

TEST(CarBody, AStationWithoutHeightStopsTheBuild) {
    // Two flat painted triangles at one height, 1 m and 3 m along the car.
    client::content::CarPart body;
    body.name = "body_new_uv_unwrap";
    client::content::PartSurface flat;
    for (float z : {1.0f, 3.0f})
        for (const auto& [x, dz] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 0.1f}})
            flat.vertices.push_back({{x, 0.5f, z + dz}, {0, 1, 0}, {0, 0}});
    body.surfaces.push_back(flat);
    const std::vector<cm::BodyKind> kinds{cm::BodyKind::Paint, cm::BodyKind::Paint};
    EXPECT_EQ(common::testing::panic_text([&] { (void)cm::body_sections(body, kinds); }),
              "data/car/car_parts.glb: the body has nothing at length 1 m");
    EXPECT_EQ(common::testing::panic_text([&] { (void)cm::body_sections(body, {}); }),
              "data/car/car_parts.glb: the body has nothing at length 0 m");
}

TEST(CarSkin, BonesStopAtTwoHundredFiftyFiveAndTagsClamp) {
    ks::Scene scene = ks::Scene::create();
    cm::Bones bones;
    const auto parent = scene.graph.root();
    EXPECT_EQ(bones.add(scene.graph, parent, "b", ks::transform::TransformBuilder().build()).number, 0);
    for (int i = 1; i < 254; ++i)
        bones.add(scene.graph, parent, "b", ks::transform::TransformBuilder().build());
    EXPECT_EQ(bones.add(scene.graph, parent, "b", ks::transform::TransformBuilder().build()).number, 254);
    EXPECT_EQ(common::testing::panic_text(
                  [&] { bones.add(scene.graph, parent, "b", ks::transform::TransformBuilder().build()); }),
              "a car's skinned surfaces take 255 parts");
    const std::vector<std::pair<float, int>> tags{{2.0f, 2}, {300.0f, 255}, {-3.0f, 0}, {1.6f, 2}, {NAN, 0}};
    for (const auto& [value, tag] : tags) EXPECT_EQ(cm::part_tag(value), tag) << value;
}

TEST(CarPose, BlendTurnsTheShortWayAndBoundsWildSpins) {
    cm::WheelPoses from, to;
    from.spin[0] = 3.0f;
    to.spin[0] = -3.0f;
    from.spin[1] = 0.0f;
    to.spin[1] = 1e30f;
    from.spin[2] = 0.0f;
    to.spin[2] = INFINITY;
    from.spin[3] = 0.0f;
    to.spin[3] = 4.0f * 6.2831855f + 0.5f;
    from.centres[0] = {1, 2, 3};
    to.centres[0] = {3, 4, 5};
    const auto mid = cm::blend_wheels(from, to, 0.5f);
    EXPECT_NEAR(mid.spin[0], 3.1415927f, 1e-3f);
    EXPECT_TRUE(std::isfinite(mid.spin[1]));
    EXPECT_EQ(mid.spin[2], 0.0f);
    EXPECT_NEAR(mid.spin[3], 0.25f, 1e-3f);
    EXPECT_EQ(mid.centres[0], glm::vec3(2, 3, 4));
    EXPECT_EQ(cm::blend_wheels(from, to, 1.0f).centres[0], to.centres[0]);

    const CarParams params = CarParams::gt_v10();
    game::sim::car::CarState state;
    state.orientation = {game::sim::Fixed(0.0), game::sim::Fixed(0.0), game::sim::Fixed(0.0),
                         game::sim::Fixed(2.0)};
    const auto pose = cm::car_pose(state, params);
    EXPECT_FLOAT_EQ(pose.orientation.w, 1.0f);
    const auto& w = params.wheels[2];
    EXPECT_FLOAT_EQ(pose.wheels.centres[2].y,
                    static_cast<float>(w.hardpoint.y.to_f64() - w.rest_length.to_f64()));
}

TEST_F(CarOnTrack, AFrameMovesTheCarAndARepeatChangesNothing) {
    cm::CarNodes car = stock_car();
    const CarParams params = CarParams::gt_v10();
    game::sim::car::CarState state;
    state.position = {game::sim::Fixed(1.0), game::sim::Fixed(2.0), game::sim::Fixed(3.0)};
    auto pose = cm::car_pose(state, params);
    const cm::FrameView view{1.0f, {0.0f, 2.0f, 10.0f}, 500.0f};

    // Speed digits.
    const std::vector<std::pair<float, std::array<std::uint32_t, 3>>> speeds{
        {5.5f, {0, 0, 6}}, {-12.4f, {0, 1, 2}}, {1500.0f, {9, 9, 9}}, {NAN, {0, 0, 0}}};
    for (const auto& [speed, shown] : speeds) EXPECT_EQ(cm::speed_digits(speed), shown) << speed;
    car.set_speed(scene.graph, 7.0f);
    EXPECT_EQ(scale_of(car.digits[2][0].node), glm::vec3(1.0f));  // 7 lights the top bar
    EXPECT_EQ(scale_of(car.digits[2][6].node), glm::vec3(0.0f));  // but not the middle

    // A standing car: no blur, the rims cast shadows; a fast one blurs.
    car.apply(scene.graph, pose, state, 1.0f, view);
    EXPECT_EQ(*scene.graph.try_get(car.root)->base().local_transform().local_position(), glm::vec3(1, 2, 3));
    for (auto& w : state.wheels) w.omega = game::sim::Fixed(100.0);
    car.apply(scene.graph, pose, state, 1.0f, view);
    EXPECT_TRUE(scene.graph.try_get(car.rim_blur)->base().visibility());
    EXPECT_FALSE(*scene.graph.try_get(car.rims)->base().cast_shadows);
    for (auto& w : state.wheels) w.omega = game::sim::Fixed(0.0);
    car.apply(scene.graph, pose, state, 1.0f, view);
    EXPECT_FALSE(scene.graph.try_get(car.rim_blur)->base().visibility());
    EXPECT_TRUE(*scene.graph.try_get(car.rims)->base().cast_shadows);

    // A ski wheel shows its ski.
    car.ski_flags[1] = true;
    pose.wheels.spin[1] = 1.0f;
    pose.wheels.steer[1] = 0.2f;
    car.apply(scene.graph, pose, state, 1.0f, view);
    EXPECT_EQ(scale_of(car.wheels[1]), glm::vec3(0.0f));
    EXPECT_EQ(scale_of(car.skis[1]), glm::vec3(1.0f));
    const glm::quat ski = *scene.graph.try_get(car.skis[1])->base().local_transform().local_rotation();
    EXPECT_NEAR(ski.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ski.y, std::sin(-0.1f), 1e-6f);

    // Hidden links end the frame at scale 0.
    car.links_hidden = true;
    car.apply(scene.graph, pose, state, 1.0f, view);
    std::size_t hidden = 0;
    for (const auto& parts : car.wheel_parts)
        for (auto link : parts.all()) hidden += scale_of(link) == glm::vec3(0.0f);
    EXPECT_EQ(hidden, 56u);

    // A repeat allocates nothing and changes no node.
    car.links_hidden = false;
    car.apply(scene.graph, pose, state, 1.0f, view);
    const auto before = common::testing::allocations_made_on_this_thread();
    car.apply(scene.graph, pose, state, 1.0f, view);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
}

// The speed digits' bars, 15 mm across, are widened for the frame's view so
// that a lit bar covers two pixels and a far car's digits do not lose
// bars (130 read as 13C); close up they keep their size, and past two and a
// half times they stop widening. The car stands at the origin facing +z, its
// tail towards -z; the eye looks at the tail from behind.
TEST(CarDigits, TheBarsWidenToAPixelForTheView) {
    cm::CarPose pose;
    const glm::vec3 centre{0.0f, 0.5225f, -2.0f};
    struct Case {
        const char* what;
        glm::vec3 eye;
        float projection_scale;
        glm::vec2 widening;
    };
    // Two pixels / (0.015 m × k / d): at k = 312 (360 pixels through 60°), a
    // bar is two pixels wide at d = 2.34 m.
    const float k = 312.0f;
    const float two_pixels_at = 0.015f * k / cm::DIGIT_LEAST_PIXELS;
    for (const Case& c : {
             Case{"close behind", {0.0f, 0.5225f, -3.0f}, k, {1.0f, 1.0f}},
             Case{"5 m behind", {0.0f, 0.5225f, -7.0f}, k, {5.0f / two_pixels_at, 5.0f / two_pixels_at}},
             Case{"far behind", {0.0f, 0.5225f, -40.0f}, k, {2.5f, 2.5f}},
             // Seen from 45° above, the bars across the tail look thinner by
             // the square root of two; the upright ones keep their width.
             Case{"above",
                  {0.0f, 0.5225f + 2.0f, -4.0f},
                  k,
                  {std::sqrt(8.0f) / two_pixels_at * std::sqrt(2.0f), std::sqrt(8.0f) / two_pixels_at}},
             // Seen from above and aside at once (as a car leaning over is
             // seen from behind), each bar's run slants across the line of
             // sight too and takes a share of its width: half of it is left
             // on the screen, not two thirds.
             Case{"above and aside",
                  centre + glm::vec3(2.0f, 2.0f, -2.0f),
                  k,
                  {std::sqrt(24.0f) / two_pixels_at, std::sqrt(24.0f) / two_pixels_at}},
             Case{"no frame height", {0.0f, 0.5225f, -40.0f}, 0.0f, {1.0f, 1.0f}},
             Case{"eye on the digits", centre, k, {1.0f, 1.0f}},
         }) {
        const glm::vec2 w = cm::digit_widening(pose, centre, cm::FrameView{0.0f, c.eye, c.projection_scale});
        EXPECT_NEAR(w.x, c.widening.x, 1e-4f) << c.what;
        EXPECT_NEAR(w.y, c.widening.y, 1e-4f) << c.what;
    }
    // The car turned a quarter about its length: its bars across the tail
    // now lie upright on the screen, so the eye above leaves them alone.
    pose.orientation = glm::angleAxis(1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::vec2 turned = cm::digit_widening(
        pose, centre, cm::FrameView{0.0f, pose.orientation * centre + glm::vec3(0.0f, 2.0f, -2.0f), k});
    EXPECT_NEAR(turned.x, std::sqrt(8.0f) / two_pixels_at, 1e-4f);
    EXPECT_NEAR(turned.y, std::sqrt(8.0f) / two_pixels_at * std::sqrt(2.0f), 1e-4f);
}

// A frame seen from far behind the car lights the digits' bars widened, the
// bars across the tail in y and the upright ones in x; unlit bars stay at 0.
// Each digit is measured where it stands: seen from behind and to the car's
// left, the rightmost digit is the farthest and the most slanted of the
// three, and its bars widen the most.
TEST_F(CarOnTrack, LitDigitsTakeTheFramesWidening) {
    cm::CarNodes car = stock_car();
    const CarParams params = CarParams::gt_v10();
    game::sim::car::CarState state;
    const cm::CarPose pose = cm::car_pose(state, params);
    const glm::vec3 tail = pose.position + pose.orientation * car.digit_centres[1];
    const cm::FrameView far{0.0f, tail + pose.orientation * glm::vec3(0.0f, 0.0f, -40.0f), 312.0f};
    car.apply(scene.graph, pose, state, 1.0f, far);
    car.set_speed(scene.graph, 130.0f);
    EXPECT_EQ(scale_of(car.digits[0][0].node), glm::vec3(0.0f));  // 1: no top bar
    EXPECT_EQ(scale_of(car.digits[0][1].node), glm::vec3(2.5f, 1.0f, 1.0f));
    EXPECT_EQ(scale_of(car.digits[1][6].node), glm::vec3(1.0f, 2.5f, 1.0f));  // 3: its middle bar
    EXPECT_EQ(scale_of(car.digits[2][6].node), glm::vec3(0.0f));              // 0: no middle bar
    EXPECT_EQ(scale_of(car.digits[2][3].node), glm::vec3(1.0f, 2.5f, 1.0f));

    // Close behind again: the lit bars back at their own size.
    const cm::FrameView close{0.0f, tail + pose.orientation * glm::vec3(0.0f, 0.0f, -1.0f), 312.0f};
    car.apply(scene.graph, pose, state, 1.0f, close);
    car.set_speed(scene.graph, 130.0f);
    EXPECT_EQ(scale_of(car.digits[0][1].node), glm::vec3(1.0f));
    EXPECT_EQ(scale_of(car.digits[2][3].node), glm::vec3(1.0f));

    // Behind and to the left: 1, 3 and 0 each light their upper right bar.
    const cm::FrameView aside{0.0f, tail + pose.orientation * glm::vec3(1.5f, 0.0f, -2.5f), 312.0f};
    car.apply(scene.graph, pose, state, 1.0f, aside);
    car.set_speed(scene.graph, 130.0f);
    const float left = scale_of(car.digits[0][1].node).x, middle = scale_of(car.digits[1][1].node).x,
                right = scale_of(car.digits[2][1].node).x;
    EXPECT_GT(left, 1.0f);
    EXPECT_GT(middle, left);
    EXPECT_GT(right, middle);
    EXPECT_LT(right, cm::DIGIT_MOST_WIDENING);
}

TEST_F(CarOnTrack, OpacityHidesAFadedCarAndDecalsBindOnce) {
    auto appearance = stock_appearance();
    appearance.trim.decals.push_back(game::wire::style::CarDecal{});
    cm::CarNodes car = cm::CarNodes::build(scene, CarParams::gt_v10(), appearance, "local_car", look());
    ASSERT_TRUE(car.decal_layer.has_value());
    const std::vector<std::pair<float, bool>> shown{{0.02f, false}, {0.021f, true}, {0.5f, true}};
    for (const auto& [opacity, visible] : shown) {
        car.set_opacity(scene.graph, opacity);
        EXPECT_EQ(scene.graph.try_get(car.root)->base().visibility(), visible) << opacity;
    }
    EXPECT_EQ(property<kelvane_material::material_property::Color>(car.paint, "diffuseColor")->value.a, 127);

    game::sim::car::CarState state;
    const auto pose = cm::car_pose(state, CarParams::gt_v10());
    // The layer is painted on a painter thread; each frame polls without
    // waiting until it is bound, then stops polling.
    EXPECT_FALSE(car.drawn_looks(scene.graph).decals_bound);
    const auto start = std::chrono::steady_clock::now();
    while (car.decal_layer && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        car.apply(scene.graph, pose, state, 1.0f, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(car.decal_layer.has_value());
    EXPECT_TRUE(car.drawn_looks(scene.graph).decals_bound);
}

TEST_F(CarOnTrack, MudAndTyreCoatsAreWrittenOnlyWhenTheyMove) {
    // A coat amount is written the first time, then when it moved by 0.01
    // or more, or came off or onto nothing.
    struct Move {
        std::optional<float> last;
        float next;
        bool written;
    };
    for (const Move& m : std::vector<Move>{{std::nullopt, 0.0f, true},
                                           {0.5f, 0.505f, false},
                                           {0.5f, 0.515f, true},
                                           {0.5f, 0.485f, true},
                                           {0.005f, 0.0f, true},
                                           {0.0f, 0.004f, true},
                                           {0.0f, 0.0f, false}})
        EXPECT_EQ(cm::coat_moved(m.last, m.next), m.written) << m.last.value_or(-1.0f) << " to " << m.next;

    cm::CarNodes car = stock_car();
    using kelvane_material::material_property::Float;
    using kelvane_material::material_property::Vector4;
    const auto mud = [&] { return property<Float>(car.paint, "mudCoat")->value; };
    car.set_mud_coat(0.3f);
    EXPECT_FLOAT_EQ(mud(), 0.3f);
    car.set_mud_coat(0.305f);
    EXPECT_FLOAT_EQ(mud(), 0.3f) << "a move under 0.01 is not written";
    car.set_mud_coat(0.0f);
    EXPECT_FLOAT_EQ(mud(), 0.0f);

    ASSERT_EQ(car.tyre_materials.size(), 2u);
    const auto coat_of = [&](bool front) {
        for (std::size_t i = 0; i < car.tyre_materials.size(); ++i)
            if (car.tyre_fronts[i] == front)
                return property<Vector4>(car.tyre_materials[i], "tyreCoat")->value;
        return glm::vec4(-1.0f);
    };
    const glm::vec4 grass{0.052f, 0.043f, 0.019f, 0.2f}, snow{0.82f, 0.85f, 0.9f, 0.1f};
    car.set_tyre_coats({grass, snow});
    EXPECT_EQ(coat_of(true), grass);
    EXPECT_EQ(coat_of(false), snow);
    // Both amounts nudged by less than 0.01: nothing is written.
    car.set_tyre_coats({grass + glm::vec4(0, 0, 0, 0.005f), snow - glm::vec4(0, 0, 0, 0.005f)});
    EXPECT_EQ(coat_of(true), grass);
    EXPECT_EQ(coat_of(false), snow);
    // A new colour on one pair writes both.
    const glm::vec4 mud_coat{0.075f, 0.045f, 0.025f, 0.205f};
    car.set_tyre_coats({mud_coat, snow - glm::vec4(0, 0, 0, 0.005f)});
    EXPECT_EQ(coat_of(true), mud_coat);
    EXPECT_EQ(coat_of(false), snow - glm::vec4(0, 0, 0, 0.005f));
}

}  // namespace
