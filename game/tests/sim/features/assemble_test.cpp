#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/density.hpp"
#include "game/sim/features/assemble.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using nlohmann::json;

using game::tests::f;

track::Placement at(double x, double y, double z, Quat q = Quat::identity()) {
    return {{f(x), f(y), f(z)}, q};
}

using game::tests::unit_box;

json ball() {
    return {{"body_shape", "sphere"}, {"body_size", {0.2}}, {"body_mass", 1}, {"body_material", "rubber"}};
}

// One node of a generated map: a piece with its children, or a feature.
struct Node {
    std::string name;
    json extras;
    track::Placement placement;
    std::optional<track::Obb> box;
    std::vector<Node> children;

    Node(std::string n, json e, track::Placement p = at(0, 0, 0), std::optional<track::Obb> b = std::nullopt,
         std::vector<Node> c = {})
        : name(std::move(n)), extras(std::move(e)), placement(p), box(b), children(std::move(c)) {}
};

// Reads a generated map the way the map reader does: pieces and their
// children, densities, features; then assembles both. Every problem is
// gathered, in that order.
struct Map {
    bodies::Pieces pieces;
    std::vector<std::string> problems;

    std::string message() const {
        std::string out;
        for (const std::string& p : problems) out += p + "\n";
        return out;
    }
};

std::optional<FeatureKind> feature_kind(const std::string& name) {
    const std::vector<std::pair<std::string, FeatureKind>> words{{"phys_thruster_", FeatureKind::Thruster},
                                                                 {"phys_pool_", FeatureKind::Pool},
                                                                 {"phys_zone_", FeatureKind::Zone},
                                                                 {"phys_release_", FeatureKind::Release},
                                                                 {"phys_break_", FeatureKind::Break}};
    for (const auto& [word, kind] : words) {
        if (name.find(word) != std::string::npos) return kind;
    }
    return std::nullopt;
}

Map read_map(const std::vector<Node>& nodes, const std::vector<Trigger>& triggers = {}) {
    Map map;
    std::vector<bodies::PieceNode> pieces;
    std::vector<std::pair<std::string, Fixed>> densities;
    std::vector<FeatureNode> features;
    for (const Node& n : nodes) {
        if (const auto kind = feature_kind(n.name)) {
            auto feature = FeatureNode::read(n.name, *kind, n.extras, n.placement, n.box);
            if (feature) {
                features.push_back(std::move(*feature));
            } else {
                map.problems.push_back(feature.error().message);
            }
            continue;
        }
        auto piece = bodies::PieceNode::read(n.name, n.extras);
        if (!piece) {
            map.problems.push_back(piece.error().message);
            continue;
        }
        for (const Node& c : n.children) {
            if (auto added = piece->child(c.name, c.extras, c.placement); !added) {
                map.problems.push_back(added.error().message);
                continue;
            }
            auto density = bodies::read_density(c.extras, c.name);
            if (!density) map.problems.push_back(density.error().message);
            if (density && *density) densities.emplace_back(c.name, **density);
        }
        pieces.push_back(std::move(*piece));
    }
    auto assembled = bodies::file::assemble(std::move(pieces));
    if (assembled) {
        map.pieces = std::move(*assembled);
    } else {
        map.problems.push_back(assembled.error().message);
    }
    for (const auto& [name, density] : densities) {
        if (auto applied = bodies::apply_density(map.pieces, name, density); !applied) {
            map.problems.push_back(applied.error().message);
        }
    }
    for (std::string& p : assemble(features, triggers, map.pieces)) map.problems.push_back(std::move(p));
    return map;
}

Node balls(int count, json piece_extras = {{"piece_kind", "ammo"}}) {
    Node n("phys_piece_balls", std::move(piece_extras));
    for (int i = 0; i < count; ++i) {
        n.children.emplace_back("phys_body_ball" + std::to_string(i), ball(), at(0, 10, 2.0 * i));
    }
    return n;
}

// A bat hinged to the track about the vertical at its root, 2 m long along z.
Node flipper() {
    return {"phys_piece_flipper",
            {{"piece_kind", "flipper"}},
            at(0, 0, 0),
            std::nullopt,
            {{"phys_body_bat",
              {{"body_shape", "bat"},
               {"body_size", {0.4, 0.2, 2, 0.3}},
               {"body_sides", 8},
               {"body_mass", 5},
               {"body_material", "plastic"}},
              at(5, 0, 0)},
             {"phys_joint_pin",
              {{"joint_a", "phys_body_bat"}, {"joint_kind", "hinge"}},
              // Its x axis, the hinge's axis, turned up the vertical.
              at(5, 0, 0, Quat{f(0), f(0), f(std::sqrt(0.5)), f(std::sqrt(0.5))})}}};
}

TEST(FeatureAssembly, GeneratedMapReportsEveryProblemAtOnce) {
    const std::vector<Node> nodes{
        {"phys_piece_gate",
         {{"piece_kind", "gate"}},
         at(0, 0, 0),
         std::nullopt,
         {{"phys_body_post",
           {{"body_shape", "box"}, {"body_size", {1, 1, 1}}, {"body_mass", 0}, {"body_material", "wood"}}},
          {"phys_body_bar", ball()}}},
        balls(4),
        {"phys_zone_wind", {{"zone_push", {0, 0, 1}}}},
        {"phys_pool_gun",
         {{"pool_piece", "phys_piece_balls"},
          {"pool_speed", 20},
          {"pool_round_bodies", 3},
          {"when_secs", 1}}},
        {"phys_thruster_kick",
         {{"thruster_body", "phys_body_crate"},
          {"thruster_force", 10},
          {"thruster_burn_secs", 1},
          {"when_secs", 2}}},
    };
    const Map map = read_map(nodes);
    EXPECT_EQ(map.message(),
              "'phys_body_post': `body_mass` must be above zero, got 0\n"
              "'phys_zone_wind': a zone is a box mesh\n"
              "'phys_pool_gun': its piece has 4 bodies, no whole number of rounds of 3\n"
              "'phys_thruster_kick': `thruster_body` phys_body_crate is no body of the track\n");
}

TEST(FeatureAssembly, WhenAfterOrderAndCircles) {
    const auto zone = [](const std::string& name, json extras) {
        return Node{name, std::move(extras), at(0, 0, 0), unit_box};
    };
    // Each feature comes after the one it waits for, whatever the file order.
    const Map ordered = read_map({zone("phys_zone_c", {{"when_after", "phys_zone_b"}}),
                                  zone("phys_zone_b", {{"when_after", "phys_zone_a"}}),
                                  zone("phys_zone_a", {{"when_secs", 3}})});
    ASSERT_EQ(ordered.message(), "");
    const auto& timers = ordered.pieces.features.timers;
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_EQ(timers[0].at, 600u);
    EXPECT_EQ(timers[1].after, (After{After::Kind::Timer, 0}));
    EXPECT_EQ(timers[2].after, (After{After::Kind::Timer, 1}));
    EXPECT_EQ(ordered.pieces.features.zones[2].timer, 2u);

    const Map circle = read_map({zone("phys_zone_a", {{"when_after", "phys_zone_b"}}),
                                 zone("phys_zone_b", {{"when_after", "phys_zone_a"}}),
                                 zone("phys_zone_c", {{"when_after", "nowhere"}})});
    EXPECT_EQ(circle.message(), "'phys_zone_a': its `when_after` goes round in a circle\n");

    // A long chain is ordered without running deep.
    std::vector<FeatureNode> chain;
    for (int i = 0; i < 100000; ++i) {
        json extras{{"when_after", "n" + std::to_string(i + 1)}};
        chain.push_back(
            FeatureNode::read("n" + std::to_string(i), FeatureKind::Zone, extras, at(0, 0, 0), unit_box)
                .value());
    }
    const auto order = dependency_order(chain);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->front(), 99999u);
    EXPECT_EQ(order->back(), 0u);
}

TEST(FeatureAssembly, NameProblems) {
    const Node lift{"phys_piece_lift.001",
                    {{"piece_kind", "lift"}, {"piece_release_secs", 4}},
                    at(0, 0, 0),
                    std::nullopt,
                    {{"phys_body_deck", ball()},
                     {"phys_joint_rail", {{"joint_a", "phys_body_deck"}, {"joint_kind", "fixed"}}}}};
    const auto zone = [](json extras) {
        return Node{"phys_zone_z", std::move(extras), at(0, 0, 0), unit_box};
    };
    struct Case {
        Node feature;
        std::string message;
    };
    const std::vector<Case> cases{
        {zone({{"when_after", "phys_piece_lift"}}), ""},
        {zone({{"when_after", "phys_piece_balls"}}),
         "'phys_zone_z': `when_after` phys_piece_balls never fires"},
        {zone({{"when_after", "ghost"}}),
         "'phys_zone_z': `when_after` ghost is no feature or piece of the track"},
        {zone({{"when_body_trigger", "phys_trigger_pit"}}), ""},
        {zone({{"when_body_trigger", "pit"}}), "'phys_zone_z': 'pit' is no `phys_trigger_` box of the track"},
        {{"phys_break_snap", {{"break_joint", "phys_joint_rail"}, {"when_secs", 1}}}, ""},
        {{"phys_break_snap", {{"break_joint", "rail"}, {"when_secs", 1}}},
         "'phys_break_snap': `break_joint` rail is no joint of the track\n"},
        {{"phys_break_snap", {{"break_joint", "phys_joint_rail"}}},
         "'phys_break_snap': a break needs a `when_`"},
        {{"phys_thruster_t",
          {{"thruster_body", "phys_body_deck"}, {"thruster_force", 1}, {"thruster_burn_secs", 1}}},
         "'phys_thruster_t': a thruster needs a `when_`, a `thruster_hit` or a `thruster_touch_secs` to "
         "light it"},
        {{"phys_pool_p", {{"pool_piece", "phys_piece_lift"}, {"pool_speed", 1}}},
         "'phys_pool_p': a pool needs a `when_` or a turret to fire it\n"
         "'phys_pool_p': its piece phys_piece_lift must have no release of its own\n"
         "'phys_pool_p': joint 'phys_joint_rail' of its piece holds a round to something else, but a round "
         "flies free"},
        {{"phys_pool_p",
          {{"pool_piece", "phys_piece_balls"}, {"pool_speed", 1}, {"when_secs", 1}, {"pool_prefill", 1}}},
         "'phys_pool_p': `pool_prefill` needs `when_every_secs` to space its rounds"},
        {{"phys_pool_p",
          {{"pool_piece", "phys_piece_balls"},
           {"pool_speed", 1},
           {"when_every_secs", 1},
           {"pool_prefill", 3}}},
         "'phys_pool_p': `pool_prefill` 3 is more than its 2 rounds"},
        {{"phys_pool_p", {{"pool_piece", "cannon"}, {"pool_speed", 1}, {"when_secs", 1}}},
         "'phys_pool_p': `pool_piece` cannon is no piece of the track"},
    };
    const std::vector<Trigger> triggers{{"phys_trigger_pit", unit_box}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature.name + " " + c.feature.extras.dump());
        const Map map = read_map({lift, balls(2), c.feature}, triggers);
        std::string expected = c.message;
        if (!expected.empty() && expected.back() != '\n') expected += "\n";
        EXPECT_EQ(map.message(), expected);
    }
}

TEST(FeatureAssembly, PoolRecord) {
    const Map map = read_map({balls(4),
                              {"phys_pool_gun",
                               {{"pool_piece", "phys_piece_balls"},
                                {"pool_speed", 20},
                                {"pool_round_bodies", 2},
                                {"when_every_secs", 0.5},
                                {"when_secs", 1},
                                {"pool_prefill", 2}},
                               at(1, 2, 3)}});
    ASSERT_EQ(map.message(), "");
    const PoolSpec& pool = map.pieces.features.pools.at(0);
    EXPECT_EQ(pool.position, (Vec3{f(1), f(2), f(3)}));
    // Rounds leave 20 m/s × 0.5 s apart.
    EXPECT_EQ(pool.spacing.to_f64(), 10.0);
    // Each body sits at its offset from its round's first body.
    ASSERT_EQ(pool.rest.size(), 4u);
    EXPECT_EQ(pool.rest[0].position, Vec3{});
    EXPECT_EQ(pool.rest[1].position, (Vec3{f(0), f(0), f(2)}));
    EXPECT_EQ(pool.rest[2].position, Vec3{});
    EXPECT_EQ(pool.timer, 0u);
}

TEST(FeatureAssembly, ThrusterLitByTouch) {
    const json base{{"thruster_body", "phys_body_bat"},
                    {"thruster_force", 100},
                    {"thruster_burn_secs", 0.1},
                    {"thruster_touch_secs", 1},
                    {"thruster_throw_deg", 45}};
    // A thrust along +z at the bat's side (+x of the hinge) turns it about
    // −y; along −z it turns about +y.
    for (const double turn : {1.0, -1.0}) {
        const Quat q = turn > 0 ? Quat::identity() : Quat{f(0), f(1), f(0), f(0)};
        const Map map = read_map({flipper(), {"phys_thruster_kick", base, at(6, 0, 1, q)}});
        ASSERT_EQ(map.message(), "");
        const ThrusterSpec& t = map.pieces.features.thrusters.at(0);
        ASSERT_TRUE(t.touch);
        EXPECT_EQ(t.touch->ticks, 200u);
        EXPECT_EQ(t.touch->throw_angle, Fixed::from_f32(static_cast<float>(45 * 0.017453292519943295)));
        // The hinge's pivot in the bat's frame.
        EXPECT_EQ(t.touch->pivot, map.pieces.joints.at(0).first.anchor);
        const Vec3 expected = Vec3{f(0), f(-turn), f(0)} * t.touch->throw_angle;
        EXPECT_NEAR((t.touch->turn - expected).length().to_f64(), 0.0, 1e-12);
    }

    const auto problems = [&](json extras, Node piece) {
        return read_map({piece, {"phys_thruster_kick", extras}}).message();
    };
    Node unhinged = flipper();
    unhinged.children.pop_back();
    EXPECT_EQ(problems(base, unhinged),
              "'phys_thruster_kick': a thruster lit by touch fires a bat hinged to the "
              "track, and phys_body_bat has no hinge to the track\n");
    json no_throw = base;
    no_throw.erase("thruster_throw_deg");
    EXPECT_EQ(problems(no_throw, flipper()),
              "'phys_thruster_kick': a thruster lit by touch needs both "
              "`thruster_touch_secs` and a `thruster_throw_deg` above zero\n");
    json thrown = base;
    thrown["thruster_throw_deg"] = 0;
    EXPECT_EQ(problems(thrown, flipper()),
              "'phys_thruster_kick': a thruster lit by touch needs both "
              "`thruster_touch_secs` and a `thruster_throw_deg` above zero\n");
}

TEST(FeatureAssembly, ZoneBoundsHoldTheTurnedBox) {
    const double s = std::sqrt(0.5);
    const track::Obb turned{
        {f(1), f(0), f(0)}, {f(s), f(0), f(s)}, {f(0), f(1), f(0)}, {f(-s), f(0), f(s)}, f(2), f(1), f(2)};
    const Map map = read_map({{"phys_zone_z", json::object(), at(0, 0, 0), turned}});
    ASSERT_EQ(map.message(), "");
    const ZoneSpec& z = map.pieces.features.zones.at(0);
    EXPECT_NEAR(z.bounds_max.x.to_f64(), 1 + 4 * s, 1e-12);
    EXPECT_NEAR(z.bounds_min.y.to_f64(), -1, 1e-12);
    EXPECT_FALSE(z.timer);
}

TEST(FeatureAssembly, Densities) {
    Node floating = balls(1);
    floating.children[0].extras["body_density"] = 500;
    Node sunk = balls(1);
    sunk.children[0].extras["body_density"] = 0.5;
    Node huge = balls(1);
    huge.children[0].extras["body_density"] = 1e39;

    const Map map = read_map({floating});
    ASSERT_EQ(map.message(), "");
    const auto& fl = map.pieces.features.floats.at(0);
    EXPECT_EQ(fl.scale, map.pieces.bodies[0].mass / (f(500) * fl.volume));
    ASSERT_EQ(map.pieces.densities.size(), 1u);
    EXPECT_EQ(map.pieces.densities[0].density.to_f64(), 500.0);

    EXPECT_EQ(read_map({sunk}).message(),
              "'phys_body_ball0': `body_density` must be at least 1 kg/m³, got 0.5\n");
    // Beyond single precision this once stopped the program.
    EXPECT_EQ(read_map({huge}).message(),
              "'phys_body_ball0': `body_density` must lie within the single-precision "
              "range, got 1" +
                  std::string(39, '0') + "\n");
    bodies::Pieces none;
    EXPECT_EQ(bodies::apply_density(none, "phys_body_ghost", f(2)).error().message,
              "'phys_body_ghost': a body with a density that is in no piece");
}

}  // namespace
}  // namespace game::sim::features
