#include <algorithm>

#include <gtest/gtest.h>

#include "game/sim/car/step/drivetrain.hpp"
#include "game/sim/car/step/soft.hpp"
#include "game/sim/car/step/tangents.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

TEST(TorqueSplit, SharesFollowLayoutAndSkis) {
    CarParams p = CarParams::gt_v10();
    struct Case {
        const char* what;
        std::uint8_t layout;
        std::array<bool, 4> driven;
        std::array<bool, 4> skis;
        std::array<double, 4> shares;
    };
    const Fixed split(0.6);
    p.drivetrain.front_split = split;
    const std::vector<Case> cases = {
        {"split layout, no skis", 2, {true, true, true, true}, {}, {0.3, 0.3, 0.2, 0.2}},
        {"split layout, wheel 3 on a ski",
         2,
         {true, true, true, true},
         {false, false, false, true},
         {0.3 / 0.8, 0.3 / 0.8, 0.2 / 0.8, 0.0}},
        {"rear drive with both rear skis: the front takes over",
         0,
         {false, false, true, true},
         {false, false, true, true},
         {0.5, 0.5, 0.0, 0.0}},
        {"all four on skis", 0, {true, true, true, true}, {true, true, true, true}, {0, 0, 0, 0}},
        {"one driven wheel, unnormalised", 0, {false, false, true, false}, {}, {0, 0, 0.5, 0}},
    };
    for (const Case& c : cases) {
        p.drivetrain.layout = c.layout;
        for (std::size_t w = 0; w < 4; ++w) p.wheels[w].driven = c.driven[w];
        const std::array<Fixed, 4> s = drivetrain::torque_split(p, c.skis);
        for (std::size_t w = 0; w < 4; ++w) {
            EXPECT_NEAR(s[w].to_f64(), c.shares[w], 1e-15) << c.what << ", wheel " << w;
        }
    }
}

TEST(SoftGround, SinkageAndCompactionAtTheirEdges) {
    EXPECT_EQ(soft::sinkage_share(Fixed(0.0), Fixed(1.0), Fixed(0.0)), Fixed(0.0))
        << "no pressure, no division";
    EXPECT_EQ(soft::sinkage_share(Fixed(1000.0), Fixed(0.5), Fixed(1000.0)), Fixed(1.0));
    const Fixed half = soft::sinkage_share(Fixed(1000.0), Fixed(1.0), Fixed(500.0));
    EXPECT_NEAR(half.to_f64(), 0.5, 1e-6);
    SurfaceProps s;
    s.soft_depth = Fixed(0.1);
    s.soft_pressure = Fixed(2000.0);
    s.soft_exponent = Fixed(1.0);
    EXPECT_EQ(soft::compaction(s, Fixed(0.3), Fixed(0.0)), Fixed(0.0));
    EXPECT_NEAR(soft::compaction(s, Fixed(0.3), Fixed(1.0)).to_f64(), 0.3 * 2000.0 * 0.1 / 2.0, 1e-9);
}

TEST(Tangents, FallBackToAFixedAxis) {
    const Tangents up = tangents(v3(0, 1, 0), v3(0, 5, 0));
    EXPECT_EQ(up.t1, v3(1, 0, 0)) << "a hint along an upright normal falls back to x";
    const Tangents side = tangents(v3(1, 0, 0), v3(3, 0, 0));
    EXPECT_EQ(side.t1, v3(0, 1, 0)) << "a hint along a level normal falls back to up";
    const Tangents moving = tangents(v3(0, 1, 0), v3(0, -1, 4));
    EXPECT_EQ(moving.t1, v3(0, 0, 1));
    EXPECT_EQ(moving.t2, v3(1, 0, 0));
    EXPECT_FALSE(moving.degenerate);
}

TEST(StandingOrder, DeepestFirstThenNameThenTriangle) {
    const auto raw = [](double depth, track::SurfaceKind kind, std::uint32_t triangle) {
        collision::Contact c;
        c.normal = v3(0, 1, 0);
        c.face_normal = v3(0, 1, 0);
        c.depth = Fixed(depth);
        c.surface = kind;
        c.triangle = triangle;
        return Gathered{c, {}};
    };
    std::vector<Gathered> list = {
        raw(0.01, track::SurfaceKind::Wood, 1), raw(0.01, track::SurfaceKind::Asphalt, 9),
        raw(0.02, track::SurfaceKind::Wood, 7), raw(0.01, track::SurfaceKind::Asphalt, 3)};
    sort_standing(list);
    EXPECT_EQ(list[0].contact.triangle, 7u);
    EXPECT_EQ(list[1].contact.triangle, 3u);
    EXPECT_EQ(list[2].contact.triangle, 9u);
    EXPECT_EQ(list[3].contact.triangle, 1u);
}

// Lists short enough to be sorted by their places and longer ones, with
// ties that only the order of arrival parts: each comes out as a stable sort
// by the standing order puts it, every contact once.
TEST(StandingOrder, SortsShortAndLongListsStably) {
    for (const std::size_t n :
         {std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{65}, std::size_t{150}}) {
        std::vector<Gathered> list;
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            collision::Contact c;
            c.normal = v3(0, 1, 0);
            c.face_normal = v3(0, 1, 0);
            c.depth = Fixed(0.01 * static_cast<double>((seed >> 16) % 5));
            c.surface = track::SurfaceKind::Asphalt;
            c.triangle = (seed >> 8) % 7;
            // The arrival, which the order does not look at.
            list.push_back({c, v3(static_cast<double>(i), 0, 0)});
        }
        std::vector<Gathered> expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Gathered& a, const Gathered& b) { return standing_order(a, b) < 0; });
        sort_standing(list);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].surface_velocity, expected[i].surface_velocity)
                << n << " contacts, place " << i;
        }
    }
}

}  // namespace
}  // namespace game::sim::car::step
