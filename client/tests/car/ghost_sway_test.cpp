// The ghost and remote cars' looks, the driver's head sway, and the lamps
// of a built car.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/car/car_mesh/ghost_remote.hpp"
#include "client/car/car_mesh/head_sway.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
using game::sim::Fixed;
using game::sim::car::CarParams;
using game::sim::car::CarState;
using game::wire::PlayerId;
using kelvane_core::color::Color;

class CarLooksOnTrack : public ::testing::Test {
protected:
    CarLooksOnTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~CarLooksOnTrack() override { std::filesystem::current_path(before_); }

    cm::CarLook look() {
        const auto sun = ks::light::directional::DirectionalLightBuilder(
                             ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                             .build(scene.graph);
        return cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
    }

    template <class T>
    static const T* property(const cm::MaterialResource& resource, std::string_view name) {
        auto data = resource.data_ref();
        const auto* binding = data->binding_ref("properties");
        const auto* group = std::get_if<kelvane_material::material_binding::PropertyGroup>(binding);
        const auto* found = group ? group->value.property_ref(name) : nullptr;
        return found ? std::get_if<T>(found) : nullptr;
    }
    static float float_of(const cm::MaterialResource& resource, std::string_view name) {
        const auto* p = property<kelvane_material::material_property::Float>(resource, name);
        EXPECT_NE(p, nullptr) << name;
        return p ? p->value : std::nanf("");
    }

    ks::Scene scene = ks::Scene::create();

private:
    std::filesystem::path before_;
};

TEST(RemoteCars, TheHueComesFromTheIdAndTheNameFromItsDisplayForm) {
    struct Case {
        std::uint32_t id;
        Color colour;
    };
    for (const Case c : {Case{0, Color::opaque(57, 107, 229)}, Case{1, Color::opaque(157, 229, 57)},
                         Case{5, Color::opaque(100, 57, 229)}}) {
        EXPECT_EQ(cm::remote_hue(PlayerId{c.id}), c.colour) << c.id;
        EXPECT_EQ(cm::remote_hue(PlayerId{c.id}), cm::remote_hue(PlayerId{c.id})) << c.id;
    }
    EXPECT_NE(cm::remote_hue(PlayerId{2}), cm::remote_hue(PlayerId{3}));
    EXPECT_EQ(cm::remote_root_name(PlayerId{7}), "remote_#7");
    EXPECT_EQ(cm::remote_root_name(PlayerId{std::numeric_limits<std::uint32_t>::max()}), "remote_#?");
}

TEST_F(CarLooksOnTrack, ARemoteCarWearsItsStyleElseItsHue) {
    const auto made = look();
    game::wire::style::CarStyle open_colour;  // leaves the body colour to the hue
    const auto plain =
        cm::build_remote_car(scene, CarParams::gt_v10(), made, PlayerId{0}, open_colour, "Ana", "PT");
    EXPECT_EQ(scene.graph.try_get(plain.root)->base().name().text(), "remote_#0");
    EXPECT_EQ(property<kelvane_material::material_property::Color>(plain.paint, "diffuseColor")->value,
              Color::opaque(57, 107, 229));

    game::wire::style::CarStyle own;
    own.body_color = game::wire::style::Rgb{10, 200, 30};
    const auto styled = cm::build_remote_car(scene, CarParams::gt_v10(), made, PlayerId{1}, own, "Bo", "");
    EXPECT_EQ(property<kelvane_material::material_property::Color>(styled.paint, "diffuseColor")->value,
              Color::opaque(10, 200, 30));

    // A name the style check refuses draws the stock look in the hue, and the client runs on.
    game::wire::style::CarStyle odd = own;
    odd.paint_finish = "Gloss";
    const auto refused = cm::build_remote_car(scene, CarParams::gt_v10(), made, PlayerId{5}, odd, "Cy", "");
    EXPECT_EQ(property<kelvane_material::material_property::Color>(refused.paint, "diffuseColor")->value,
              Color::opaque(100, 57, 229));
    EXPECT_EQ(scene.graph.try_get(refused.root)->base().name().text(), "remote_#5");
}

TEST_F(CarLooksOnTrack, TheGhostIsAPaleSeeThroughStockCar) {
    const auto ghost = cm::build_ghost(scene, CarParams::gt_v10(), "own_ghost", look());
    EXPECT_EQ(scene.graph.try_get(ghost.root)->base().name().text(), "own_ghost");
    EXPECT_EQ(property<kelvane_material::material_property::Color>(ghost.paint, "diffuseColor")->value,
              Color::opaque(235, 235, 240));
    std::vector<cm::NodeHandle> stack{ghost.root};
    std::size_t meshes = 0;
    while (!stack.empty()) {
        const auto* node = scene.graph.try_get(stack.back());
        stack.pop_back();
        for (auto child : node->base().children) stack.push_back(child);
        const auto* mesh = node->cast<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        ++meshes;
        EXPECT_EQ(mesh->render_path(), ks::mesh::RenderPath::Forward) << node->base().name().text();
        EXPECT_FALSE(*node->base().cast_shadows) << node->base().name().text();
    }
    EXPECT_GE(meshes, 5u);
    for (const auto& [material, colour] : ghost.looks) {
        EXPECT_EQ(float_of(material, "coat"), 0.0f);
        EXPECT_EQ(float_of(material, "reflection"), 0.0f);
        EXPECT_EQ(float_of(material, "softboxStrength"), 0.0f);
        EXPECT_EQ(float_of(material, "stripStrength"), 0.0f);
    }
    EXPECT_EQ(cm::ghost_appearance(), cm::ghost_appearance());
    EXPECT_EQ(cm::ghost_appearance().car_flag, "off");
    EXPECT_TRUE(cm::ghost_appearance().country_flag.empty());
}

TEST_F(CarLooksOnTrack, ABuiltCarsLampsFollowTheEngineAndTheBrake) {
    const auto made = look();
    auto car = cm::CarNodes::build(
        scene, CarParams::gt_v10(),
        cm::CarAppearance::of(game::wire::style::CarStyle{}, Color::opaque(200, 30, 40), "", ""), "local_car",
        made);
    ASSERT_FALSE(car.shift_points.empty());
    EXPECT_EQ(float_of(car.lamps, "lampsLit"), 0.0f);
    EXPECT_EQ(float_of(car.lamps, "brakeLit"), 0.0f);
    EXPECT_EQ(float_of(car.lamps, "lampCount"), 11.0f);
    const float s = car.shift_points[0];
    car.set_revs(1, false, s - 1200.0f, 0.0f);  // first gear: the fourth fixed step
    EXPECT_EQ(float_of(car.lamps, "lampsLit"), 4.0f);
    EXPECT_EQ(float_of(car.lamps, "lampsAllRed"), 0.0f);
    car.set_revs(1, false, s - 500.0f, 0.0f);
    EXPECT_EQ(float_of(car.lamps, "lampsLit"), 0.0f);
    EXPECT_EQ(float_of(car.lamps, "lampsAllRed"), 1.0f);
    car.set_brake(0.5f);
    EXPECT_EQ(float_of(car.lamps, "brakeLit"), 1.0f);
    car.set_brake(0.0f);
    EXPECT_EQ(float_of(car.lamps, "brakeLit"), 0.0f);

    // The lenses are the body's third surface, with the lamps material.
    const auto* body = scene.graph.try_get(car.body)->cast<ks::mesh::Mesh>();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->surfaces().size(), 3u);
    EXPECT_EQ(body->surfaces()[2].material->untyped.identity(), car.lamps.untyped.identity());
}

// A car driving straight along +z, level, its state at tick n.
CarState driving(std::uint64_t n, double z, double speed, std::int8_t gear = 1, double steer = 0.0) {
    CarState s;
    s.tick = n;
    s.position = {Fixed(0.0), Fixed(0.5), Fixed(z)};
    s.velocity = {Fixed(0.0), Fixed(0.0), Fixed(speed)};
    s.drivetrain.gear = gear;
    s.wheels[0].steer_angle = Fixed(steer);
    s.wheels[1].steer_angle = Fixed(steer);
    return s;
}

const glm::vec3 sway_neck{0.0f, 0.75f, -0.3f};
const glm::vec3 sway_axis = glm::normalize(glm::vec3(0.0f, 0.13f, 0.02f));

TEST(HeadSway, AtRestTheHeadStaysPut) {
    cm::HeadSway sway;
    for (std::uint64_t n = 0; n < 50; ++n) sway.advance(driving(n, 0.0, 0.0), sway_neck, sway_axis);
    const auto pose = sway.drawn(0.5f, sway_neck, sway_axis);
    EXPECT_EQ(pose.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(pose.position, glm::vec3(0.0f));
}

TEST(HeadSway, HardBrakingSlidesAndNodsWithinBounds) {
    cm::HeadSway sway;
    double z = 0.0, v = 60.0;
    float most_slide = 0.0f, most_nod = 0.0f, least_nod = 0.0f;
    for (std::uint64_t n = 0; n < 600; ++n) {
        sway.advance(driving(n, z, v), sway_neck, sway_axis);
        most_slide = std::max(most_slide, sway.now[cm::HeadSway::Slide].value);
        most_nod = std::max(most_nod, sway.now[cm::HeadSway::Nod].value);
        least_nod = std::min(least_nod, sway.now[cm::HeadSway::Nod].value);
        v = std::max(0.0, v - 300.0 * 0.005);  // 30 g of braking, far past what a car does
        z += v * 0.005;
    }
    EXPECT_GT(most_slide, 0.01f);
    EXPECT_LE(most_slide, 0.07f);
    EXPECT_GE(least_nod, -0.05235988f);
    EXPECT_LE(most_nod, 0.55850536f);
    EXPECT_NE(most_nod, 0.0f);
}

TEST(HeadSway, ReverseLooksOverTheShoulderStepByStep) {
    cm::HeadSway sway;
    sway.advance(driving(0, 0.0, 0.0, -1, -0.2), sway_neck, sway_axis);
    for (std::uint64_t n = 1; n <= 69; ++n)
        sway.advance(driving(n, 0.0, 0.0, -1, -0.2), sway_neck, sway_axis);
    EXPECT_NEAR(sway.look, -1.38f, 1e-4f);
    sway.advance(driving(70, 0.0, 0.0, -1, -0.2), sway_neck, sway_axis);
    EXPECT_NEAR(sway.look, -1.4f, 1e-4f);
    sway.advance(driving(80, 0.0, 0.0, -1, -0.2), sway_neck, sway_axis);
    EXPECT_NEAR(sway.look, -1.4f, 1e-4f);
    sway.advance(driving(90, 0.0, 0.0, 1, -0.2), sway_neck, sway_axis);  // forward again: back by 0.2
    EXPECT_NEAR(sway.look, -1.2f, 1e-4f);
}

TEST(HeadSway, LongGapsBackwardTicksAndJumpsStartOver) {
    struct Case {
        std::uint64_t next_tick;
        double next_z;
        bool restarts;
    };
    for (const Case c : {Case{111, 0.0, false}, Case{112, 0.0, true}, Case{5, 0.0, true},  // tick went back
                         Case{15, 50.0, true}, Case{15, 0.3, false}}) {
        cm::HeadSway sway;
        sway.advance(driving(10, 0.0, 0.0, -1, 0.1), sway_neck, sway_axis);
        sway.advance(driving(11, 0.0, 0.0, -1, 0.1), sway_neck, sway_axis);
        ASSERT_NEAR(sway.look, 0.02f, 1e-6f);
        sway.advance(driving(c.next_tick, c.next_z, 0.0, -1, 0.1), sway_neck, sway_axis);
        if (c.restarts)
            EXPECT_EQ(sway.look, 0.0f) << c.next_tick << " " << c.next_z;
        else
            EXPECT_GT(sway.look, 0.02f) << c.next_tick << " " << c.next_z;
        EXPECT_EQ(sway.tick, c.next_tick);
    }
}

TEST(HeadSway, AlphaOutsideTheTickIsHeldToIt) {
    cm::HeadSway sway;
    sway.advance(driving(0, 0.0, 0.0, -1, 0.1), sway_neck, sway_axis);
    sway.advance(driving(1, 0.0, 0.0, -1, 0.1), sway_neck, sway_axis);
    const auto below = sway.drawn(-1.0f, sway_neck, sway_axis);
    const auto start = sway.drawn(0.0f, sway_neck, sway_axis);
    const auto above = sway.drawn(2.0f, sway_neck, sway_axis);
    const auto end = sway.drawn(1.0f, sway_neck, sway_axis);
    EXPECT_EQ(below.rotation, start.rotation);
    EXPECT_EQ(above.rotation, end.rotation);
    EXPECT_NE(start.rotation, end.rotation);
    EXPECT_NEAR(glm::angle(end.rotation), 0.02f, 1e-3f);  // mostly the look's one step
}

}  // namespace
