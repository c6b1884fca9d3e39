// The booster's bells, its flame's vertices, where the mouths sit, and what
// switching it on and off writes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/car/car_mesh/ski.hpp"
#include "client/car/rocket_flame/rocket_flame.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace cm = client::car::car_mesh;
namespace rf = client::car::rocket_flame;
using game::sim::Fixed;
using game::sim::car::CarParams;

TEST(RocketFlame, TheBellsHaveTheirRingsAndLips) {
    const auto made = rf::bells({0.185f, 0.3f, -2.1f}, {-0.185f, 0.3f, -2.1f});
    EXPECT_EQ(made.outer.vertices.size(), 340u);
    EXPECT_EQ(made.outer.triangles.size(), 512u);
    EXPECT_EQ(made.inner.vertices.size(), 272u);
    EXPECT_EQ(made.inner.triangles.size(), 448u);
    for (const auto& skin : {&made.outer, &made.inner})
        for (const auto& t : skin->triangles)
            for (const auto i : t) EXPECT_LT(i, skin->vertices.size());
    // The mouth's ring of the outer face lies 0.068 m round the mouth, the
    // inner face 5 mm inside it, the throat 0.15 m up the exhaust.
    const glm::vec3 mouth(0.185f, 0.3f, -2.1f);
    EXPECT_NEAR(glm::distance(made.outer.vertices[7 * 17].position, mouth), 0.068f, 1e-5f);
    EXPECT_NEAR(glm::distance(made.inner.vertices[7 * 17].position, mouth), 0.063f, 1e-5f);
    EXPECT_EQ(made.outer.vertices[16].position, made.outer.vertices[0].position);
    EXPECT_EQ(made.outer.vertices[16].tex_coord.x, 1.0f);
    const glm::vec3 throat = mouth - 0.15f * rf::exhaust_axis;
    EXPECT_NEAR(glm::distance(made.outer.vertices[0].position, throat), 0.036f, 1e-5f);
    // The outer face looks away from the axis, the inner one toward it.
    EXPECT_GT(glm::dot(made.outer.vertices[3 * 17 + 4].normal,
                       made.outer.vertices[3 * 17 + 4].position -
                           (throat + 0.15f * (3.0f / 7.0f) * rf::exhaust_axis)),
              0.0f);
    EXPECT_LT(glm::dot(made.inner.vertices[3 * 17 + 4].normal,
                       made.inner.vertices[3 * 17 + 4].position -
                           (throat + 0.15f * (3.0f / 7.0f) * rf::exhaust_axis)),
              0.0f);
    // Both make surface data with tangents.
    EXPECT_EQ(made.outer.surface().data_ref()->vertex_buffer.vertex_count(), 340u);
}

TEST(RocketFlame, TheMouthsSitUnderTheTailOfTheStockCar) {
    const auto [first, second] = rf::mouths(CarParams::gt_v10());
    EXPECT_NEAR(first.x, 0.185f, 1e-6f);
    EXPECT_NEAR(first.y, 0.2757f, 1e-4f);
    EXPECT_NEAR(first.z, -2.1389f, 1e-4f);
    EXPECT_EQ(second, glm::vec3(-first.x, first.y, first.z));

    // A plane facing down exactly 0.3 is not a floor; one a little steeper is.
    CarParams slanted = CarParams::gt_v10();
    slanted.hull.faces.push_back({{Fixed(0.0), Fixed(static_cast<double>(-0.3f)), Fixed(0.0)}, Fixed(-3.0)});
    EXPECT_EQ(rf::mouths(slanted).first, first);
    slanted.hull.faces.back().normal.y = Fixed(-0.31);
    EXPECT_GT(rf::mouths(slanted).first.y, 5.0f);

    CarParams bare = CarParams::gt_v10();
    bare.hull.faces.clear();
    EXPECT_EQ(rf::mouths(bare).first.y, std::numeric_limits<float>::lowest());
}

TEST(RocketFlame, TheFlameIsTwoQuadsAMouthInItsLayout) {
    const auto surface = rf::flame_surface({glm::vec3(1, 2, 3), glm::vec3(-1, 2, 3)});
    auto data = surface.data_ref();
    EXPECT_EQ(data->vertex_buffer.vertex_count(), 16u);
    EXPECT_EQ(data->vertex_buffer.vertex_size(), 24u);
    EXPECT_EQ(data->geometry_buffer.size(), 8u);
}

TEST(RocketFlame, StrengthAndTimeGiveTheFlamesValues) {
    struct Case {
        float strength, time, length, heat, clock;
    };
    for (const Case c : {Case{0.0f, 0.0f, 0.6f, 0.45f, 0.0f}, Case{1.0f, 3601.0f, 1.5f, 1.0f, 1.0f},
                         Case{0.5f, -3601.5f, 1.05f, 0.725f, -1.5f}}) {
        const auto v = rf::flame_values(c.strength, c.time);
        EXPECT_FLOAT_EQ(v.length, c.length) << c.strength;
        EXPECT_FLOAT_EQ(v.heat, c.heat) << c.strength;
        EXPECT_FLOAT_EQ(v.time, c.clock) << c.time;
    }
}

class BoosterOnTrack : public ::testing::Test {
protected:
    BoosterOnTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~BoosterOnTrack() override { std::filesystem::current_path(before_); }

    ks::Scene scene = ks::Scene::create();

private:
    std::filesystem::path before_;
};

TEST_F(BoosterOnTrack, SwitchingShowsOnceAndBurningWritesEachTime) {
    const auto sun = ks::light::directional::DirectionalLightBuilder(
                         ks::light::BaseLightBuilder(ks::base::BaseBuilder().with_name("Sun")))
                         .build(scene.graph);
    const auto look = cm::CarLook::make(scene, sun, std::make_shared<client::scene::env_probes::EnvProbes>());
    auto car = cm::CarNodes::build(scene, CarParams::gt_v10(),
                                   cm::CarAppearance::of(game::wire::style::CarStyle{},
                                                         kelvane_core::color::Color::opaque(9, 9, 9), "", ""),
                                   "local_car", look);
    const auto visible = [&](std::size_t i) {
        return scene.graph.try_get(car.flame_nodes[i])->base().visibility();
    };
    const auto time_of = [&] {
        auto data = car.flame_material.data_ref();
        const auto* group =
            std::get_if<kelvane_material::material_binding::PropertyGroup>(data->binding_ref("properties"));
        const auto* p = group ? group->value.property_ref("time") : nullptr;
        const auto* f = p ? std::get_if<kelvane_material::material_property::Float>(p) : nullptr;
        return f ? f->value : std::nanf("");
    };
    EXPECT_EQ(scene.graph.try_get(car.flame_nodes[0])->base().name().text(), "booster_bells");
    EXPECT_EQ(scene.graph.try_get(car.flame_nodes[1])->base().name().text(), "booster_flame");
    EXPECT_FALSE(visible(0));
    EXPECT_FALSE(visible(1));
    const auto* flame = scene.graph.try_get(car.flame_nodes[1])->cast<ks::mesh::Mesh>();
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->render_path(), ks::mesh::RenderPath::Forward);

    car.set_booster(scene.graph, true, 1.0f, 5.0f);
    EXPECT_TRUE(visible(0));
    EXPECT_TRUE(visible(1));
    EXPECT_EQ(time_of(), 5.0f);
    car.set_booster(scene.graph, true, 1.0f, 6.0f);
    EXPECT_TRUE(car.booster_on);
    EXPECT_EQ(time_of(), 6.0f);
    car.set_booster(scene.graph, false, 1.0f, 7.0f);
    car.set_booster(scene.graph, false, 1.0f, 8.0f);
    EXPECT_FALSE(visible(1));
    EXPECT_EQ(time_of(), 6.0f);  // off writes nothing
}

}  // namespace

namespace {

TEST(SkiFaces, TheSkiRidesJustAboveTheTyresLowestPoint) {
    for (const float R : {0.33f, 0.3f}) {
        client::car::car_mesh::MeshBuilder body(1024, 4096), fittings(1024, 4096);
        client::car::car_mesh::ski_faces(body, fittings, R);
        const auto b = std::move(body).build();
        const auto f = std::move(fittings).build();
        float body_low = 1.0f, keel_low = 1.0f, tip = -1.0f;
        for (const auto& v : b.vertices) {
            body_low = std::min(body_low, v.position.y);
            tip = std::max(tip, v.position.z);
        }
        for (const auto& v : f.vertices) keel_low = std::min(keel_low, v.position.y);
        EXPECT_NEAR(body_low, 0.014f - R, 1e-6f) << R;
        EXPECT_NEAR(keel_low, -R, 1e-6f) << R;
        EXPECT_NEAR(tip, 0.85f, 1e-5f) << R;
        // Eight steps of four quads and two end quads, two triangles each.
        EXPECT_EQ(b.triangles.size(), (8u * 4u + 2u) * 2u) << R;
        for (const auto& v : b.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    client::car::car_mesh::MeshBuilder body(1024, 4096), fittings(1024, 4096);
    client::car::car_mesh::ski_faces(body, fittings, 0.33f);
    const auto b = std::move(body).build();
    float low = 1.0f;
    for (const auto& v : b.vertices) low = std::min(low, v.position.y);
    EXPECT_NEAR(low, -0.316f, 1e-6f);
}

}  // namespace
