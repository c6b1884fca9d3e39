// The underglow: its style names, the outline read from a body, where the
// lights and tubes go, the glow of each style over time, speed and water,
// and a built car's lights shielded from its wheels and skis.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/underglow/underglow.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
namespace ug = client::car::underglow;
using game::sim::car::CarParams;
using kelvane_core::color::Color;

// A slab body from z −2 to 2: its bottom at 0.1 m and 0.8 m either side, a
// roof above it; every 5 cm along, none between `gap_from` and `gap_to`.
std::vector<glm::vec3> slab(float gap_from = 10.0f, float gap_to = 10.0f) {
    std::vector<glm::vec3> points;
    for (int i = 0; i <= 80; ++i) {
        const float z = -2.0f + 0.05f * static_cast<float>(i);
        if (z > gap_from && z < gap_to) continue;
        for (const float x : {-0.8f, 0.8f}) {
            points.push_back({x, 0.1f, z});
            points.push_back({x * 1.2f, 0.5f, z});  // wider above the bottom: not the glow's width
        }
    }
    return points;
}

TEST(Underglow, StylesAreReadByTheirExactNames) {
    EXPECT_EQ(ug::style_named("steady"), ug::UnderglowStyle::Steady);
    EXPECT_EQ(ug::style_named("pulse"), ug::UnderglowStyle::Pulse);
    EXPECT_EQ(ug::style_named("rainbow"), ug::UnderglowStyle::Rainbow);
    EXPECT_EQ(ug::style_named("speed"), ug::UnderglowStyle::Speed);
    for (const std::string bad : {"Rainbow", ""})
        EXPECT_EQ(common::testing::panic_text([&] { (void)ug::style_named(bad); }),
                  "'" + bad +
                      "' is not an underglow style, the styles are [\"steady\", \"pulse\", \"rainbow\", "
                      "\"speed\"]");
}

TEST(Underglow, TheOutlineRunsAlongTheBottomAtTheNarrowestWidth) {
    const auto points = slab();
    for (const bool tubes : {false, true}) {
        const ug::Outline st = ug::outline(points, -2.0f, 2.0f, tubes);
        // From the tail plus 5 % and 0.15 m to the nose less 5 %.
        EXPECT_NEAR(st.front().along, -1.65f, 1e-5f);
        EXPECT_NEAR(st.back().along, 1.8f, 1e-5f);
        for (std::size_t i = 0; i < st.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(st[i].along, st[i - 1].along);
            }
            EXPECT_FLOAT_EQ(st[i].low, 0.1f) << i;
            EXPECT_FLOAT_EQ(st[i].half, 0.8f * (tubes ? 0.85f : 0.65f)) << i;
        }
    }
    // One station with nothing near it narrows the whole outline to nothing.
    const auto gapped = slab(-0.6f, -0.1f);
    EXPECT_EQ(common::testing::panic_text([&] { (void)ug::outline(gapped, -2.0f, 2.0f, false); }),
              "the underglow's outline pinches to nothing");
    EXPECT_EQ(common::testing::panic_text([&] { (void)ug::outline(points, 2.0f, -2.0f, false); }),
              "the underglow's outline does not run from the tail to the nose");
}

TEST(Underglow, LightsSitAtTheQuartersMirroredAcrossTheCar) {
    // The stock body as the car build reads it.
    std::vector<glm::vec3> points;
    for (const auto& surface : cm::body_part().surfaces)
        for (const auto& v : surface.vertices)
            points.push_back({v.position[0], v.position[1], v.position[2]});
    const ug::Outline st = ug::outline(points, -2.05f, 2.1f, false);
    const auto at = ug::light_positions(st);
    const float first = st.front().along, span = st.back().along - st.front().along;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(at[i].z, first + span * (2.0f * static_cast<float>(i) + 1.0f) / 8.0f, 1e-5f) << i;
        EXPECT_GT(at[i].x, 0.025f) << i;
        EXPECT_EQ(at[i + 4], glm::vec3(-at[i].x, at[i].y, at[i].z)) << i;
    }
    EXPECT_FLOAT_EQ(at[0].y,
                    st[0].low +
                        (st[1].low - st[0].low) * ((at[0].z - st[0].along) / (st[1].along - st[0].along)) +
                        0.05f);
}

TEST(Underglow, TubesFormFourStraightRunsOfClosedPrisms) {
    const ug::Outline st = ug::outline(slab(), -2.0f, 2.0f, true);
    const auto runs = ug::tube_runs(st);
    ASSERT_EQ(runs.size(), 4u);
    const float half = st[0].half, low = st[0].low - 0.0125f;
    // Right side, front, left side, rear; each end pushed out by the radius.
    EXPECT_NEAR(runs[0].first.z, st[0].along - 0.0125f, 1e-5f);
    EXPECT_NEAR(runs[0].second.z, st[11].along + 0.0125f, 1e-5f);
    EXPECT_NEAR(runs[0].first.x, half, 1e-5f);
    EXPECT_NEAR(runs[1].first.x, half + 0.0125f, 1e-5f);
    EXPECT_NEAR(runs[1].second.x, -half - 0.0125f, 1e-5f);
    EXPECT_NEAR(runs[2].first.x, -half, 1e-5f);
    for (const auto& [from, to] : runs) {
        EXPECT_NEAR(from.y, low, 1e-6f);
        EXPECT_NEAR(to.y, low, 1e-6f);
    }
    cm::MeshBuilder builder(1024, 4096);
    ug::tube_faces(builder, runs);
    const auto mesh = std::move(builder).build();
    // Per run 8 sides of two triangles and two end fans of eight.
    ASSERT_EQ(mesh.triangles.size(), 4u * 32u);
    // The tangents come out as directions, not as numbers that are none.
    auto data = ks::mesh::surface::SurfaceData::from_raw_mesh(mesh);
    ASSERT_TRUE(data.calculate_tangents());
    const auto tangent =
        data.vertex_buffer.place_of<glm::vec4>(ks::mesh::buffer::VertexAttributeUsage::Tangent);
    ASSERT_TRUE(tangent);
    const auto views = data.vertex_buffer.iter();
    for (std::size_t k = 0; k < data.vertex_buffer.vertex_count(); ++k) {
        const glm::vec4 t = views[k].read_at(*tangent);
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << k;
        EXPECT_NEAR(glm::length(glm::vec3(t)), 1.0f, 1e-4f) << k;
    }
    // Every triangle faces outward, away from its run's axis.
    for (const auto& t : mesh.triangles) {
        const glm::vec3 a = mesh.vertices[t[0]].position, b = mesh.vertices[t[1]].position,
                        c = mesh.vertices[t[2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        EXPECT_GE(glm::dot(n, mesh.vertices[t[0]].normal), 0.0f);
    }
}

TEST(Underglow, EachStyleGlowsByTimeSpeedAndWater) {
    const Color blue = Color::opaque(40, 60, 200);  // V = 200 / 255
    struct Case {
        const char* what;
        ug::UnderglowStyle style;
        float time, speed, water;
        Color color;
        float strength;
    };
    const std::vector<Case> cases{
        {"steady", ug::UnderglowStyle::Steady, 7.3f, 30.0f, 0.0f, blue, 1.0f},
        {"pulse at its dimmest", ug::UnderglowStyle::Pulse, 0.0f, 0.0f, 0.0f, blue, 0.3f},
        {"pulse at its brightest", ug::UnderglowStyle::Pulse, 0.5f, 0.0f, 0.0f, blue, 1.0f},
        {"rainbow at 0 s", ug::UnderglowStyle::Rainbow, 0.0f, 0.0f, 0.0f, Color::opaque(200, 0, 0), 1.0f},
        {"rainbow at 1 s", ug::UnderglowStyle::Rainbow, 1.0f, 0.0f, 0.0f, Color::opaque(100, 200, 0), 1.0f},
        {"rainbow at 5 s", ug::UnderglowStyle::Rainbow, 5.0f, 0.0f, 0.0f, Color::opaque(100, 200, 0), 1.0f},
        {"rainbow at −3 s", ug::UnderglowStyle::Rainbow, -3.0f, 0.0f, 0.0f, Color::opaque(100, 200, 0), 1.0f},
        {"speed standing", ug::UnderglowStyle::Speed, 0.0f, 0.0f, 0.0f, blue, 0.15f},
        {"speed at 60 m/s", ug::UnderglowStyle::Speed, 0.0f, 60.0f, 0.0f, blue, 1.0f},
        {"speed past 60 m/s", ug::UnderglowStyle::Speed, 0.0f, -90.0f, 0.0f, blue, 1.0f},
        {"5 cm of water", ug::UnderglowStyle::Steady, 0.0f, 0.0f, 0.05f, blue, 0.5f},
        {"10 cm of water", ug::UnderglowStyle::Steady, 0.0f, 0.0f, 0.1f, blue, 0.0f},
        {"deeper", ug::UnderglowStyle::Speed, 0.0f, 60.0f, 2.0f, blue, 0.0f},
    };
    for (const Case& c : cases) {
        const ug::Glow g = ug::glow(c.style, blue, c.time, c.speed, c.water);
        EXPECT_EQ(g.color, c.color) << c.what;
        EXPECT_NEAR(g.strength, c.strength, 1e-5f) << c.what;
    }
}

class UnderglowOnACar : public ::testing::Test {
protected:
    UnderglowOnACar() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~UnderglowOnACar() override { std::filesystem::current_path(before_); }

    cm::CarNodes car(bool tubes, const std::string& style) {
        const auto sun = ks::light::directional::DirectionalLightBuilder(
                             ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                             .build(scene.graph);
        const auto look =
            cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
        game::wire::style::CarStyle s;
        s.underglow_color = game::wire::style::Rgb{20, 240, 90};
        s.underglow_style = style;
        s.underglow_tubes = tubes;
        return cm::CarNodes::build(scene, CarParams::gt_v10(),
                                   cm::CarAppearance::of(s, Color::opaque(200, 40, 30), "", ""), "local_car",
                                   look);
    }

    const ks::light::point::PointLight& light(ks::graph::NodeHandle handle) {
        const auto* node = scene.graph.try_get(handle);
        EXPECT_NE(node, nullptr);
        const auto* point = node->cast<ks::light::point::PointLight>();
        EXPECT_NE(point, nullptr);
        return *point;
    }

    ks::Scene scene = ks::Scene::create();

private:
    std::filesystem::path before_;
};

TEST_F(UnderglowOnACar, EightShieldedLightsAndTubesHangUnderTheBody) {
    const cm::CarNodes made = car(true, "steady");
    ASSERT_TRUE(made.underglow.has_value());
    EXPECT_TRUE(made.drawn_looks(scene.graph).underglow);
    const auto& glow = *made.underglow;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto* node = scene.graph.try_get(glow.lights[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->base().name().text(), "underglow_" + std::to_string(i));
        EXPECT_EQ(node->base().parent, made.root);
        const auto& point = light(glow.lights[i]);
        EXPECT_EQ(*point.base_light.color, Color::opaque(20, 240, 90));
        EXPECT_FLOAT_EQ(*point.base_light.intensity, 4.2f);
        EXPECT_FLOAT_EQ(*point.radius, 1.3f);
        EXPECT_FALSE(*point.base_light.base.cast_shadows);
        // Per wheel a cylinder on its wheel pivot and a box on its ski pivot.
        const auto& shields = *point.base_light.occluders();
        ASSERT_EQ(shields.size(), 8u);
        for (std::size_t w = 0; w < 4; ++w) {
            EXPECT_EQ(shields[2 * w].shape, ks::light::LightOccluderShape::Cylinder);
            EXPECT_EQ(shields[2 * w].node, made.wheels[w]);
            EXPECT_EQ(shields[2 * w + 1].shape, ks::light::LightOccluderShape::Box);
            EXPECT_EQ(shields[2 * w + 1].node, made.skis[w]);
        }
    }
    ASSERT_TRUE(glow.material.has_value());
    bool tubes = false;
    for (const auto child : scene.graph.try_get(made.root)->base().children)
        tubes = tubes || scene.graph.try_get(child)->base().name().text() == "underglow_tubes";
    EXPECT_TRUE(tubes);

    // Sinking to 5 cm halves the lights; the relief is the look knob's.
    glow.update(scene.graph, 0.0f, 0.0f, 0.05f);
    EXPECT_NEAR(*light(glow.lights[3]).base_light.intensity, 2.1f, 1e-5f);
    EXPECT_FLOAT_EQ(*light(glow.lights[3]).base_light.relief,
                    client::settings::look_tune::look().underglow_relief);
}

TEST_F(UnderglowOnACar, EachFrameTheCarsSpeedAndWaterDriveTheGlow) {
    cm::CarNodes made = car(true, "speed");
    ASSERT_TRUE(made.underglow.has_value());
    const CarParams params = CarParams::gt_v10();
    game::sim::car::CarState state;
    struct Case {
        double speed, water;
        float intensity;
    };
    for (const Case c : {Case{0.0, 0.0, 4.2f * 0.15f}, Case{60.0, 0.0, 4.2f}, Case{60.0, 0.05, 2.1f},
                         Case{60.0, 0.2, 0.0f}}) {
        state.velocity.z = game::sim::Fixed(c.speed);
        state.body_water_depth = game::sim::Fixed(c.water);
        made.apply(scene.graph, cm::car_pose(state, params), state, 1.0f, cm::FrameView{});
        for (const auto handle : made.underglow->lights)
            EXPECT_NEAR(*light(handle).base_light.intensity, c.intensity, 1e-4f) << c.speed << " " << c.water;
        // The tubes glow in the colour's linear light, 1.75 times the strength.
        const auto data = made.underglow->material->data_ref();
        const auto* group =
            std::get_if<kelvane_material::material_binding::PropertyGroup>(data->binding_ref("properties"));
        ASSERT_NE(group, nullptr);
        const auto* emission = std::get_if<kelvane_material::material_property::Vector3>(
            group->value.property_ref("emissionStrength"));
        ASSERT_NE(emission, nullptr);
        EXPECT_NEAR(emission->value.g, cm::linear_of(240) * 1.75f * c.intensity / 4.2f, 1e-4f) << c.speed;
    }
}

TEST_F(UnderglowOnACar, ACarWithoutTheColourHasNoneAndAWrongStyleStops) {
    const auto sun = ks::light::directional::DirectionalLightBuilder(
                         ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                         .build(scene.graph);
    const auto look = cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
    const cm::CarNodes plain =
        cm::CarNodes::build(scene, CarParams::gt_v10(),
                            cm::CarAppearance::of({}, Color::opaque(200, 40, 30), "", ""), "plain", look);
    EXPECT_FALSE(plain.underglow.has_value());
    EXPECT_FALSE(plain.drawn_looks(scene.graph).underglow);
    const cm::CarNodes lights_only = car(false, "rainbow");
    ASSERT_TRUE(lights_only.underglow.has_value());
    EXPECT_FALSE(lights_only.underglow->material.has_value());
    EXPECT_EQ(common::testing::panic_text([&] { (void)car(false, "Rainbow"); }),
              "'Rainbow' is not an underglow style, the styles are [\"steady\", \"pulse\", \"rainbow\", "
              "\"speed\"]");
}

}  // namespace
