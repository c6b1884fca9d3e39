// The tells built for a track's pieces, their lamps and their smoke, on a
// scene graph of its own: a launch pad, a turret, a flipper and a plain
// thruster set up by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/effects/piece_tells/piece_tells.hpp"
#include "client/effects/piece_tells/tells.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"

namespace {

namespace pt = client::effects::piece_tells;
namespace gb = game::sim::bodies;
namespace gf = game::sim::features;
namespace ks = kelvane_impl::scene;
using game::sim::Fixed;

game::sim::Vec3 point(double x, double y, double z) {
    return {Fixed::from_f64(x), Fixed::from_f64(y), Fixed::from_f64(z)};
}

gb::BodySpec body(gb::BodyShape shape, std::size_t piece, std::array<double, 4> dims,
                  std::uint32_t sides = 0) {
    gb::BodySpec b;
    b.shape = shape;
    b.piece = piece;
    b.sides = sides;
    for (std::size_t i = 0; i < 4; ++i) b.dims[i] = Fixed::from_f64(dims[i]);
    return b;
}

struct Tells : ::testing::Test {
    void SetUp() override {
        std::filesystem::current_path(VELARKIN_SOURCE_DIR);
        parent = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("tells")).build(scene.graph);
    }

    // Pieces: 0 a ball, 1 a pad box, 2 a bat, 3 a crate; timer 0 repeats every 4 s.
    gb::Pieces pieces() const {
        gb::Pieces p;
        p.bodies = {
            body(gb::BodyShape::Sphere, 0, {0.6, 0, 0, 0}), body(gb::BodyShape::Box, 1, {1.5, 0.25, 2.0, 0}),
            body(gb::BodyShape::Bat, 2, {0.5, 0.3, 3.0, 0.2}, 8), body(gb::BodyShape::Box, 3, {1, 1, 1, 0})};
        for (std::size_t i = 0; i < 4; ++i) {
            gb::PieceSpec piece;
            piece.name = std::make_shared<const std::string>(i == 0 ? "cannon_ball" : "piece");
            piece.bodies = {i, i + 1};
            p.pieces.push_back(piece);
        }
        gf::TimerSpec every;
        every.every = 800;
        p.features.timers = {every};
        gf::PoolSpec pool;
        pool.piece = 0;
        pool.position = point(0, 2, 0);
        pool.turret = gf::TurretSpec{};
        pool.turret->reach = Fixed::from_f64(4.0);
        gf::PoolSpec timed = pool;
        timed.turret.reset();
        timed.timer = 0;
        gf::PoolSpec once = timed;
        once.timer.reset();
        p.features.pools = {pool, timed, once};
        gf::ThrusterSpec pad;
        pad.body = 1;
        pad.timer = 0;
        pad.burn = 200;
        pad.direction = point(0, 1, 0);
        gf::ThrusterSpec bat;
        bat.body = 2;
        gf::ThrusterSpec crate;
        crate.body = 3;
        crate.force = Fixed::from_f64(10000.0);
        crate.timer = std::nullopt;
        p.features.thrusters = {pad, bat, crate};
        return p;
    }

    bool visible(pt::NodeHandle node) const { return scene.graph.try_get(node)->base().visibility(); }
    const client::car::car_mesh::MaterialResource* material_of(pt::NodeHandle node) const {
        const auto* mesh = scene.graph.try_get(node)->cast<ks::mesh::Mesh>();
        return mesh ? &*mesh->surfaces().front().material : nullptr;
    }

    const ks::transform::Transform& placed(pt::NodeHandle node) const {
        return scene.graph.try_get(node)->base().local_transform();
    }

    // The run of `pieces()` with the pad's body at (10, 1, 0) and the crate at (0, 0, 5).
    static gb::PiecesRun run_of(const gf::FeaturesRun& features) {
        gb::PiecesRun run;
        for (std::size_t i = 0; i < 4; ++i) {
            gb::PieceRun piece;
            piece.bodies.resize(1);
            run.pieces.emplace_back(piece);
        }
        run.pieces[1].make_unique().bodies[0].position = point(10, 1, 0);
        run.pieces[3].make_unique().bodies[0].position = point(0, 0, 5);
        run.features = game::sim::Shared<gf::FeaturesRun>(features);
        return run;
    }

    ks::Scene scene;
    pt::NodeHandle parent;
};

std::optional<float> float_property(const client::car::car_mesh::MaterialResource& resource,
                                    std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr || binding->as_property_group() == nullptr) return std::nullopt;
    const auto* property = binding->as_property_group()->property_ref(name);
    if (property == nullptr) return std::nullopt;
    const auto* value = std::get_if<kelvane_material::material_property::Float>(property);
    return value ? std::optional<float>(value->value) : std::nullopt;
}

TEST(TellsClock, TheTimedTellsWaitOutTheCountdown) {
    struct Case {
        std::uint64_t tick;
        std::optional<std::uint64_t> clock;
    };
    for (const Case c : {Case{0, std::nullopt}, Case{239, std::nullopt}, Case{240, 0}, Case{241, 1}})
        EXPECT_EQ(pt::features_clock(c.tick), c.clock) << c.tick;
}

TEST_F(Tells, APieceFreeTrackGetsNoTellsButTheLamps) {
    const pt::PieceTells tells = pt::PieceTells::build(scene.graph, parent, gb::Pieces{});
    EXPECT_TRUE(tells.muzzles.empty() && tells.turrets.empty() && tells.flames.empty() &&
                tells.pads.empty() && tells.flipper_lamps.empty());
    EXPECT_FALSE(tells.lamps.dark == tells.lamps.red);
    EXPECT_FALSE(tells.lamps.amber == tells.lamps.green);
}

TEST_F(Tells, EachPieceGetsTheTellItsKindAsksFor) {
    const gb::Pieces p = pieces();
    pt::PieceTells tells = pt::PieceTells::build(scene.graph, parent, p);
    ASSERT_EQ(tells.turrets.size(), 1u);
    EXPECT_EQ(tells.turrets[0].pool, 0u);
    EXPECT_FLOAT_EQ(tells.turrets[0].reach, 4.0f);
    EXPECT_FALSE(visible(tells.turrets[0].barrel));
    EXPECT_FALSE(visible(tells.turrets[0].flash));
    ASSERT_EQ(tells.muzzles.size(), 1u);  // the timed pool; the one-shot one gets nothing
    EXPECT_EQ(tells.muzzles[0].pool, 1u);
    ASSERT_EQ(tells.pads.size(), 1u);
    EXPECT_EQ(tells.pads[0].thruster, 0u);
    EXPECT_EQ(tells.pads[0].mouths.axis, glm::vec3(0, -1, 0));
    EXPECT_EQ(tells.pads[0].colour, pt::LampColour::Dark);
    EXPECT_TRUE(visible(tells.pads[0].pivot));
    EXPECT_FALSE(visible(tells.pads[0].flame));
    // The flame is added light, drawn in the forward pass (the deferred one has no pass for it).
    EXPECT_EQ(scene.graph.try_get(tells.pads[0].flame)->cast<ks::mesh::Mesh>()->render_path(),
              ks::mesh::RenderPath::Forward);
    EXPECT_EQ(scene.graph.try_get(tells.pads[0].steps[0])->base().name().text(), "tell_pad_0_step");
    ASSERT_EQ(tells.flipper_lamps.size(), 1u);
    EXPECT_EQ(tells.flipper_lamps[0].thruster, 1u);
    EXPECT_TRUE(visible(tells.flipper_lamps[0].strip));
    ASSERT_EQ(tells.flames.size(), 1u);
    EXPECT_EQ(tells.flames[0].thruster, 2u);
    EXPECT_FLOAT_EQ(tells.flames[0].size, 1.2f);
}

TEST_F(Tells, PadLampsLightTheirStepsFromTheFront) {
    pt::PieceTells tells = pt::PieceTells::build(scene.graph, parent, pieces());
    pt::LaunchPad& pad = tells.pads[0];
    pad.light(scene.graph, 1, pt::LampColour::Green, tells.lamps);
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(*material_of(pad.steps[k]), k % 4 == 3 ? tells.lamps.green : tells.lamps.dark) << k;
    EXPECT_EQ(*material_of(pad.heads[1]), tells.lamps.green);
    pad.light(scene.graph, 4, pt::LampColour::Red, tells.lamps);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(*material_of(pad.steps[k]), tells.lamps.red) << k;
    pad.light(scene.graph, 4, pt::LampColour::Dark, tells.lamps);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(*material_of(pad.steps[k]), tells.lamps.dark) << k;
    EXPECT_EQ(*material_of(pad.heads[0]), tells.lamps.dark);

    pt::FlipperLamp& flipper = tells.flipper_lamps[0];
    flipper.light(scene.graph, pt::LampColour::Red, tells.lamps);
    EXPECT_EQ(*material_of(flipper.lamp), tells.lamps.red);
    EXPECT_EQ(*material_of(flipper.strip), tells.lamps.red);
    EXPECT_EQ(flipper.colour, pt::LampColour::Red);
}

TEST_F(Tells, FiringPadsAndTurretsSmoke) {
    const gb::Pieces p = pieces();
    pt::PieceTells tells = pt::PieceTells::build(scene.graph, parent, p);
    gb::PiecesRun run;
    for (std::size_t i = 0; i < 4; ++i) {
        gb::PieceRun piece;
        piece.bodies.resize(1);
        run.pieces.emplace_back(piece);
    }
    run.pieces[1].make_unique().bodies[0].position = point(10, 1, 0);
    gf::FeaturesRun features;
    features.timers.resize(1);
    features.thrusters.resize(3);
    features.pools.resize(3);
    features.timers[0].fired = true;
    features.timers[0].last = 1000;
    features.thrusters[0] = {true, 1000};
    features.pools[0].last_shot = 1000;
    features.pools[0].aim = point(1, 0, 0);
    run.features = game::sim::Shared<gf::FeaturesRun>(features);
    std::vector<client::effects::wheel_effects::Exhaust> out;
    tells.exhausts(p, run, std::nullopt, out);
    EXPECT_TRUE(out.empty());
    tells.exhausts(p, run, 1040, out);
    ASSERT_EQ(out.size(), 3u);  // two bells, then the turret
    EXPECT_FALSE(out[0].big);
    EXPECT_FLOAT_EQ(out[0].rate, 260.0f);
    EXPECT_NEAR(out[0].pos.x, 10.0f + 2.05f, 1e-5f);
    EXPECT_TRUE(out[2].big);
    EXPECT_EQ(out[2].pos, glm::vec3(4, 2, 0));
    out.clear();
    tells.exhausts(p, run, 1300, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(Tells, TurretsAimAndTheTimedTellsWaitForTheClock) {
    gb::Pieces p = pieces();
    p.features.thrusters[2].burn = 400;  // the crate's thruster, pushing nowhere
    pt::PieceTells tells = pt::PieceTells::build(scene.graph, parent, p);
    gf::FeaturesRun features;
    features.timers.resize(1);
    features.thrusters.resize(3);
    features.pools.resize(3);
    features.timers[0].fired = true;
    features.timers[0].last = 1000;
    features.thrusters[0] = {true, 1000};
    features.thrusters[2] = {true, 1000};
    features.pools[0].last_shot = 1000;
    features.pools[0].aim = point(3, 0, 0);
    const gb::PiecesRun run = run_of(features);
    const pt::TurretTell& turret = tells.turrets[0];

    // Through the countdown only the turret shows, aimed; the rest stays dark.
    tells.animate(scene.graph, p, run, std::nullopt, nullptr);
    EXPECT_TRUE(visible(turret.barrel));
    EXPECT_TRUE(visible(turret.yoke));
    EXPECT_EQ((*placed(turret.barrel).local_position()), glm::vec3(0, 2, 0));
    const glm::vec3 along = (*placed(turret.barrel).local_rotation()) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(along.x, 1.0f, 1e-5f);
    EXPECT_FALSE(visible(turret.flash) || visible(tells.muzzles[0].node) || visible(tells.flames[0].node) ||
                 visible(tells.pads[0].flame));

    // 0.05 s after the shot that fired everything at once.
    tells.animate(scene.graph, p, run, 1010, nullptr);
    EXPECT_TRUE(visible(turret.flash));
    const float f = 1.0f - 0.65f * 0.04f;  // k = 4 × 0.05
    EXPECT_NEAR((*placed(turret.flash).local_position()).x, 3.0f * f + 4.0f, 1e-5f);
    EXPECT_NEAR((*placed(turret.flash).local_scale()).z, 6.5f * f, 1e-5f);
    ASSERT_TRUE(turret.flash_aim.has_value());
    EXPECT_EQ(turret.flash_aim->tick, 1000u);
    EXPECT_TRUE(visible(tells.muzzles[0].node));
    EXPECT_NEAR((*placed(tells.muzzles[0].node).local_scale()).x, 1.4f * 0.875f, 1e-5f);
    EXPECT_EQ((*placed(tells.muzzles[0].node).local_position()), glm::vec3(0, 2, 0));
    EXPECT_TRUE(visible(tells.flames[0].node));  // force 10,000: size 1.2, straight up from the crate
    EXPECT_NEAR((*placed(tells.flames[0].node).local_position()).y, 0.6f, 1e-5f);
    EXPECT_NEAR((*placed(tells.flames[0].node).local_scale()).z, 1.2f, 1e-5f);
    EXPECT_TRUE(visible(tells.pads[0].flame));
    EXPECT_EQ(float_property(tells.pads[0].flame_material, "flameLength"), 7.5f);
    EXPECT_EQ(float_property(tells.pads[0].flame_material, "heat"), 1.0f);
    EXPECT_EQ(float_property(tells.pads[0].flame_material, "time"), 5.05f);

    // The turret turns on; its flash keeps the aim it had at the shot.
    gf::FeaturesRun turned = features;
    turned.pools[0].aim = point(0, 0, -1);
    const gb::PiecesRun later = run_of(turned);
    tells.animate(scene.graph, p, later, 1020, nullptr);
    EXPECT_GT((*placed(turret.flash).local_position()).x, 4.0f);
    EXPECT_NEAR(((*placed(turret.barrel).local_rotation()) * glm::vec3(0, 0, 1)).z, -1.0f, 1e-5f);

    // 2 s on: the flash, the muzzle (1.8 s to go), the flame and the pad's
    // flame are all out; a hidden muzzle keeps a tiny scale of its own.
    tells.animate(scene.graph, p, later, 1400, nullptr);
    EXPECT_FALSE(visible(turret.flash) || visible(tells.muzzles[0].node) || visible(tells.flames[0].node) ||
                 visible(tells.pads[0].flame));
    EXPECT_NEAR((*placed(tells.muzzles[0].node).local_scale()).x, 0.0014f, 1e-7f);
    // 0.3 s before the next shot the muzzle swells again, the pad's flame grows.
    tells.animate(scene.graph, p, later, 1740, nullptr);
    EXPECT_NEAR((*placed(tells.muzzles[0].node).local_scale()).x, 1.4f * 0.65f, 1e-5f);
    EXPECT_TRUE(visible(tells.pads[0].flame));
    EXPECT_NEAR(*float_property(tells.pads[0].flame_material, "flameLength"), 0.3f + 1.5f * 0.49f, 1e-5f);
}

}  // namespace
