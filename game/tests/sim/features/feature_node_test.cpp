#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/sim/features/feature_node.hpp"
#include "game/sim/num/dmath.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using nlohmann::json;

using game::tests::f;

const track::Placement here{{}, Quat::identity()};
using game::tests::unit_box;

common::Result<FeatureNode> read(FeatureKind kind, const json& extras,
                                 std::expected<track::Placement, std::string> placement = here,
                                 std::optional<track::Obb> box = unit_box) {
    return FeatureNode::read("phys_f", kind, extras, placement, box);
}

const json pool{{"pool_piece", "balls"}, {"pool_speed", 10}, {"when_secs", 1}};
const json thruster{{"thruster_body", "bat"}, {"thruster_force", 5}, {"thruster_burn_secs", 0.5}};

json with(json extras, const char* key, json value) {
    extras[key] = std::move(value);
    return extras;
}

TEST(FeatureNodes, TimerKeys) {
    struct Case {
        json when_secs;
        std::optional<std::uint64_t> ticks;
    };
    for (const Case& c : std::vector<Case>{{0.005, 1}, {-0.0, 0}, {"1", std::nullopt}}) {
        const auto node = read(FeatureKind::Break, {{"break_joint", "j"}, {"when_secs", c.when_secs}});
        ASSERT_TRUE(node) << node.error().message;
        EXPECT_EQ(node->when.secs, c.ticks);
        EXPECT_EQ(node->when.any(), c.ticks.has_value());
    }
}

TEST(FeatureNodes, PoolAndTurretKeys) {
    const auto plain = read(FeatureKind::Pool, with(with(pool, "pool_prefill", -3), "pool_reuse", "parked"));
    ASSERT_TRUE(plain) << plain.error().message;
    const auto& p = std::get<PoolNode>(plain->kind);
    EXPECT_EQ(p.prefill, 0u);
    EXPECT_EQ(p.round_bodies, 1u);
    EXPECT_TRUE(p.reuse_parked);
    EXPECT_FALSE(p.turret);

    const auto turret =
        read(FeatureKind::Pool, with(with(pool, "turret_turn_deg", 200), "pool_prefill", 2.7));
    ASSERT_TRUE(turret) << turret.error().message;
    EXPECT_EQ(std::get<PoolNode>(turret->kind).prefill, 2u);
    const TurretSpec& t = *std::get<PoolNode>(turret->kind).turret;
    EXPECT_EQ(t.reload, 400u);
    EXPECT_EQ(t.ahead_steps, 1u);
    const auto per_tick = dmath::sin_cos(Fixed::from_f32(static_cast<float>(1.0 * 0.017453292519943295)));
    EXPECT_EQ(t.turn_sin, per_tick.sin);
    EXPECT_EQ(t.turn_cos, per_tick.cos);
    EXPECT_EQ(t.cone_cos, dmath::sin_cos(Fixed::from_f32(static_cast<float>(60 * 0.017453292519943295))).cos);
    EXPECT_EQ(t.range.to_f64(), 80.0);
    EXPECT_EQ(t.lob_over.to_f64(), static_cast<double>(1.15f));
}

TEST(FeatureNodes, ZoneKeys) {
    const auto zone = read(FeatureKind::Zone, {{"zone_car", false}, {"zone_push", {1, 2, 3}}});
    ASSERT_TRUE(zone) << zone.error().message;
    const auto& z = std::get<ZoneNode>(zone->kind);
    EXPECT_FALSE(z.car);
    EXPECT_TRUE(z.bodies);
    // The file's third axis points the other way from the box's.
    EXPECT_EQ(z.push, (Vec3{f(1), f(2), f(-3)}));
}

TEST(FeatureNodes, Problems) {
    struct Case {
        FeatureKind kind;
        json extras;
        std::string message;
    };
    const std::vector<Case> cases{
        {FeatureKind::Zone,
         {{"when_trigger", "gate"}},
         "'phys_f': `when_trigger` (let go as the car crosses a box) is gone, every piece runs on the race's "
         "clock: "
         "build the map again"},
        {FeatureKind::Break,
         {{"break_joint", "j"}, {"when_secs", 0.0051}},
         "'phys_f': `when_secs` must be a whole number of 200 Hz ticks, got 0.0051"},
        {FeatureKind::Break,
         {{"break_joint", "j"}, {"when_every_secs", 0}},
         "'phys_f': `when_every_secs` must be at least a tick"},
        {FeatureKind::Break, json::object(), "'phys_f': a break needs `break_joint`"},
        {FeatureKind::Thruster, with(thruster, "thruster_force", -1),
         "'phys_f': `thruster_force` cannot be -1"},
        {FeatureKind::Thruster, json{{"thruster_body", "bat"}, {"thruster_burn_secs", 1}},
         "'phys_f': needs `thruster_force`"},
        {FeatureKind::Thruster, json{{"thruster_force", 1}}, "'phys_f': a thruster needs `thruster_body`"},
        {FeatureKind::Thruster, with(thruster, "thruster_burn_secs", "1"),
         "'phys_f': a thruster needs `thruster_burn_secs`"},
        {FeatureKind::Pool, with(pool, "pool_reuse", "Oldest"),
         "'phys_f': `pool_reuse` Oldest is neither oldest nor parked"},
        {FeatureKind::Pool, json{{"pool_speed", 1}}, "'phys_f': a pool needs `pool_piece`"},
        {FeatureKind::Zone,
         {{"zone_car", false}, {"zone_bodies", false}},
         "'phys_f': a zone that moves neither the car nor the bodies does nothing"},
        {FeatureKind::Zone,
         {{"zone_push", {1, 2}}},
         "'phys_f': `zone_push` must be three numbers, got [1,2]"},
        {FeatureKind::Release, json::object(),
         "'phys_f': a release by a signal froze its piece until it fired, and pieces are now let go by a "
         "holder "
         "that opens on the race clock (`mover_holder`, Quorin, 2026-10-11). Build the map again"},
        // Each of these once reached a fault while racing or at load: a round
        // of no bodies divided by zero, an unbounded search cast about 10^15
        // rays a tick, a push beyond single precision stopped the program.
        {FeatureKind::Pool, with(pool, "pool_round_bodies", 0),
         "'phys_f': `pool_round_bodies` must be at least 1, got 0"},
        {FeatureKind::Pool, with(pool, "pool_round_bodies", 0.5),
         "'phys_f': `pool_round_bodies` must be at least 1, got 0.5"},
        {FeatureKind::Pool, with(with(pool, "turret_turn_deg", 90), "turret_ahead_steps", 1e15),
         "'phys_f': `turret_ahead_steps` must be at most 64, got 1000000000000000"},
        {FeatureKind::Pool, with(with(pool, "turret_turn_deg", 90), "turret_ahead_steps", 64), ""},
        {FeatureKind::Zone,
         {{"zone_push", {1e39, 0, 0}}},
         "'phys_f': `zone_push` must lie within the single-precision range, got 1" + std::string(39, '0')},
        {FeatureKind::Pool, with(pool, "pool_speed", 1e300),
         "'phys_f': `pool_speed` must lie within the single-precision range, got 1" + std::string(300, '0')},
        {FeatureKind::Pool, with(pool, "turret_turn_deg", 1e45),
         "'phys_f': `turret_turn_deg` must lie within the single-precision range, got 1" +
             std::string(45, '0')},
        {FeatureKind::Pool, with(pool, "when_delay_secs", 1e300),
         "'phys_f': `when_delay_secs` must be at most 1000000000000 s, got 1" + std::string(300, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extras.dump());
        const auto got = read(c.kind, c.extras);
        EXPECT_EQ(got ? "" : got.error().message, c.message);
    }
    EXPECT_EQ(read(FeatureKind::Zone, json::object(), here, std::nullopt).error().message,
              "'phys_f': a zone is a box mesh");
    EXPECT_EQ(read(FeatureKind::Pool, pool,
                   std::unexpected("a body or joint must have no scale: apply the scale in "
                                   "Blender"))
                  .error()
                  .message,
              "'phys_f': a body or joint must have no scale: apply the scale in Blender");
}

}  // namespace
}  // namespace game::sim::features
