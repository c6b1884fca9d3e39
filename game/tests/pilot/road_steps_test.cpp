// The two road reading steps that shape the racing line: the gaps threaded
// between loose bodies on `road_builder` roads, and the smoothing inside the
// room the reading leaves.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/pilot/road_steps.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/tests/support/road_builder.hpp"

namespace game::pilot {
namespace {

using road::Gap;
using tests::RoadBody;
using tests::RoadSpec;

Vec3 v(double x, double y, double z) {
    return Vec3{Fixed(x), Fixed(y), Fixed(z)};
}

// A wall of one body across the road from x = left to x = right, standing on
// it just after point i of a straight along +z with points `spacing` apart,
// so that only point i's probes meet it.
RoadBody wall(std::size_t i, double left, double right, std::string kind = "crate", double spacing = 2.0) {
    return RoadBody{std::move(kind),
                    v(0.5 * (left + right), 0.4, spacing * static_cast<double>(i) + 1.0),
                    {0.5 * (right - left), 0.4, 0.4}};
}

// The rooms and pulls one gap step works on, for a straight of `points`.
struct Work {
    Line line;
    std::vector<Fixed> distance;
    std::vector<bool> pinned;
    std::vector<Room> road_room;
    std::vector<Room> room;
    std::vector<Fixed> gap_pulls;

    Work(const RoadSpec& spec, Room everywhere) : line(tests::road_line(spec)) {
        const std::size_t n = line.size();
        distance.assign(n, Fixed(0.0));
        for (std::size_t k = 0; k + 1 < n; ++k) distance[k + 1] = distance[k] + line.segments[k];
        pinned.assign(n, false);
        road_room.assign(n, everywhere);
        room.assign(n, everywhere);
        gap_pulls.assign(n, Fixed(0.0));
    }
    void pin(std::size_t i) {
        pinned[i] = true;
        room[i] = Room{};
    }
    road::GapWork work(Fixed half_width) {
        return {line, distance, pinned, half_width, road_room, room, gap_pulls};
    }
};

TEST(PilotGaps, FindsTheGapsBetweenBodiesOnTheRoad) {
    // A car 2 m wide: its margin to a body is 1.5 m. Walls leave the span
    // from x = 1 to x = 3 free (slot centres), exactly the car's width.
    const auto opening = [](std::size_t i, std::string kind = "crate") {
        return std::vector<RoadBody>{wall(i, -8.65, 0.95, kind), wall(i, 3.05, 8.65, kind)};
    };
    const auto join = [](std::vector<RoadBody> a, const std::vector<RoadBody>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* label;
        std::vector<RoadBody> bodies;
        std::vector<Gap> gaps;
    };
    const Case cases[] = {
        {"no bodies", {}, {}},
        {"only catapult bodies",
         {wall(20, -8.65, 0.95, "catapult"), wall(20, 3.05, 8.65, "catapult_heavy")},
         {}},
        {"launch pad bodies block; a car-wide span has its centre alone",
         opening(20, "launch_pad"),
         {Gap{20, 20, Fixed(2.0), Fixed(2.0)}}},
        {"a full row leaves no gap", {wall(20, -8.65, 8.65)}, {}},
        {"rows with two points between are one run",
         join(opening(20), opening(23)),
         {Gap{20, 23, Fixed(2.0), Fixed(2.0)}}},
        {"rows with three points between are two runs",
         join(opening(20), opening(24)),
         {Gap{20, 20, Fixed(2.0), Fixed(2.0)}, Gap{24, 24, Fixed(2.0), Fixed(2.0)}}},
        {"the span holding the drawn line wins over a wider one aside",
         {wall(30, -8.65, -2.45), wall(30, 1.55, 2.35)},
         {Gap{30, 30, Fixed(-0.9), Fixed(0.0)}}},
    };
    for (const Case& c : cases) {
        RoadSpec spec;
        spec.centre = tests::straight_centre(60, 2.0);
        spec.half_width = 8.0;
        spec.bodies = c.bodies;
        const auto track = tests::road_track(spec);
        Work w(spec, Room{Fixed(-6.0), Fixed(6.0)});
        const auto before = w.road_room;
        const auto gaps = road::find_gaps(w.work(Fixed(1.0)), track);
        ASSERT_EQ(gaps.size(), c.gaps.size()) << c.label;
        for (std::size_t g = 0; g < gaps.size(); ++g) {
            EXPECT_EQ(gaps[g].first, c.gaps[g].first) << c.label;
            EXPECT_EQ(gaps[g].last, c.gaps[g].last) << c.label;
            EXPECT_NEAR(gaps[g].lo.to_f64(), c.gaps[g].lo.to_f64(), 1e-9) << c.label;
            EXPECT_NEAR(gaps[g].hi.to_f64(), c.gaps[g].hi.to_f64(), 1e-9) << c.label;
        }
        EXPECT_EQ(w.road_room, before) << c.label << ": finding changes no room";
    }
}

TEST(PilotGaps, NarrowsTheRoomTowardsAGapItCanReach) {
    // A straight of 1 m steps, the road ±20 m, a gap over points 200 to 202.
    struct Case {
        const char* label;
        Gap gap;
        std::vector<std::size_t> pinned;
        bool applied;
    };
    const Case cases[] = {
        {"2.5 m aside, a pinned point 40 m before: no room to move over",
         {200, 202, Fixed(2.5), Fixed(2.5)},
         {160},
         false},
        {"2.5 m aside, a pinned point 60 m before", {200, 202, Fixed(2.5), Fixed(2.5)}, {140}, true},
        {"2.5 m aside, a pinned point 40 m after", {200, 202, Fixed(2.5), Fixed(2.5)}, {242}, false},
        {"more than 4 m aside", {200, 202, Fixed(4.5), Fixed(5.0)}, {}, false},
        {"aside, a pinned point on it", {200, 202, Fixed(1.0), Fixed(2.0)}, {201}, false},
        {"on the drawn line, over pinned points", {200, 202, Fixed(-1.0), Fixed(1.0)}, {190, 201}, true},
        {"aside, nothing pinned", {200, 202, Fixed(2.0), Fixed(3.0)}, {}, true},
    };
    for (const Case& c : cases) {
        RoadSpec spec;
        spec.centre = tests::straight_centre(400, 1.0);
        Work w(spec, Room{Fixed(-20.0), Fixed(20.0)});
        for (const std::size_t p : c.pinned) w.pin(p);
        const auto room_before = w.room;
        const auto road_before = w.road_room;
        const Gap gaps[] = {c.gap};
        road::apply_gaps(w.work(Fixed(1.0)), gaps);
        if (!c.applied) {
            EXPECT_EQ(w.room, room_before) << c.label;
            EXPECT_EQ(w.road_room, road_before) << c.label;
            EXPECT_EQ(w.gap_pulls, std::vector<Fixed>(400, Fixed(0.0))) << c.label;
            continue;
        }
        // On the gap the room is the gap's band; pinned points keep no room.
        EXPECT_EQ(w.road_room[201], (Room{c.gap.lo, c.gap.hi})) << c.label;
        for (std::size_t k = 0; k < 400; ++k) {
            if (w.pinned[k]) {
                EXPECT_EQ(w.room[k], Room{}) << c.label << " at " << k;
            } else {
                EXPECT_EQ(w.room[k], w.road_room[k]) << c.label << " at " << k;
            }
        }
        const bool off = c.gap.lo > Fixed(0.0) || c.gap.hi < Fixed(0.0);
        if (!off) {
            EXPECT_EQ(w.gap_pulls, std::vector<Fixed>(400, Fixed(0.0)))
                << c.label << ": no pulls on the line";
            continue;
        }
        EXPECT_EQ(w.gap_pulls[201], Fixed(1.0)) << c.label;
        EXPECT_NEAR(w.gap_pulls[120].to_f64(), 0.5, 1e-12) << c.label << ": halfway, half the pull";
    }

    // How far the room is narrowed: 160 m before with the band widened by
    // 8 m a side, not 161 m; 40 m after, not 41 m.
    RoadSpec spec;
    spec.centre = tests::straight_centre(400, 1.0);
    Work w(spec, Room{Fixed(-20.0), Fixed(20.0)});
    const Gap gaps[] = {{200, 202, Fixed(2.0), Fixed(3.0)}};
    road::apply_gaps(w.work(Fixed(1.0)), gaps);
    EXPECT_EQ(w.road_room[40], (Room{Fixed(-6.0), Fixed(11.0)}));
    EXPECT_EQ(w.road_room[39], (Room{Fixed(-20.0), Fixed(20.0)}));
    EXPECT_EQ(w.road_room[242], (Room{Fixed(0.0), Fixed(5.0)}));
    EXPECT_EQ(w.road_room[243], (Room{Fixed(-20.0), Fixed(20.0)}));
    // A band wider than the road is held to the road.
    Work narrow(spec, Room{Fixed(-4.0), Fixed(4.0)});
    road::apply_gaps(narrow.work(Fixed(1.0)), gaps);
    EXPECT_EQ(narrow.road_room[40], (Room{Fixed(-4.0), Fixed(4.0)}));
}

TEST(PilotGaps, TheRoadReadingNarrowsTheRoomThroughBodies) {
    // Crates leave a gap 2.4 m to the left on a long straight, free from
    // x = 1 to 3.8, wide enough for the car but no wider than its margins:
    // the read line's room and racing line go through its middle, and the
    // laid line is pulled there.
    RoadSpec spec;
    spec.centre = tests::straight_centre(200, 2.0);
    spec.half_width = 8.0;
    spec.bodies = {wall(150, -8.65, 0.95), wall(150, 3.85, 8.65)};
    const auto track = tests::road_track(spec);
    const auto params = sim::car::CarParams::gt_v10();
    Line line = tests::road_line(spec);
    ASSERT_TRUE(Line::read_road(line, track, params).has_value());
    EXPECT_NEAR(line.room[150].lo.to_f64(), 2.4, 1e-9);
    EXPECT_NEAR(line.room[150].hi.to_f64(), 2.4, 1e-9);
    EXPECT_NEAR(line.racing_offsets[150].to_f64(), 2.4, 1e-9);
    EXPECT_EQ(line.gap_pulls[150], Fixed(1.0));
    EXPECT_EQ(line.gap_pulls[20], Fixed(0.0));
    // Without the crates the line keeps to the middle of the straight.
    spec.bodies.clear();
    Line bare = tests::road_line(spec);
    ASSERT_TRUE(Line::read_road(bare, tests::road_track(spec), params).has_value());
    EXPECT_NEAR(bare.racing_offsets[150].to_f64(), 0.0, 1e-9);
    EXPECT_EQ(bare.gap_pulls, std::vector<Fixed>(200, Fixed(0.0)));
}

// Points round an arc of `radius` turning left, `count` of them 2 m apart.
std::vector<Vec3> arc(std::size_t count, double radius) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = 2.0 * static_cast<double>(i) / radius;
        out.push_back(v(radius - radius * std::cos(a), 0, radius * std::sin(a)));
    }
    return out;
}

std::vector<Vec3> ups_of(std::size_t n) {
    return std::vector<Vec3>(n, v(0, 1, 0));
}

// Sides to the left of travel along the points, as a line gives them.
std::vector<Vec3> sides_of(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 t = unit(points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0]);
        out.push_back(v(0, 1, 0).cross(t));
    }
    return out;
}

TEST(PilotSmoothing, MovesTheLineInsideItsRoom) {
    // An open arc with room on both sides but none at its ends and at one
    // point in the middle: the racing line cuts inside, those points stay.
    const auto points = arc(100, 60.0);
    std::vector<Room> bounds(100, Room{Fixed(-3.0), Fixed(3.0)});
    bounds.front() = bounds.back() = bounds[50] = Room{};
    const auto offsets = road::smoothed_offsets(points, ups_of(100), sides_of(points), bounds, false);
    EXPECT_EQ(offsets.front(), Fixed(0.0));
    EXPECT_EQ(offsets.back(), Fixed(0.0));
    EXPECT_EQ(offsets[50], Fixed(0.0));
    bool moved = false;
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_GE(offsets[i], bounds[i].lo) << i;
        EXPECT_LE(offsets[i], bounds[i].hi) << i;
        moved = moved || offsets[i] != Fixed(0.0);
    }
    EXPECT_TRUE(moved);

    // A straight road stays on its middle.
    const auto straight = tests::straight_centre(100, 2.0);
    std::vector<Room> room(100, Room{Fixed(-3.0), Fixed(3.0)});
    room.front() = room.back() = Room{};
    const auto flat = road::smoothed_offsets(straight, ups_of(100), sides_of(straight), room, false);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(flat[i].to_f64(), 0.0, 1e-12) << i;
}

TEST(PilotSmoothing, NodesAtEachStride) {
    struct Case {
        std::size_t stride, n;
        bool closed;
        std::vector<std::size_t> nodes;
    };
    const Case cases[] = {
        {64, 100, false, {0, 64, 99}},    {64, 128, false, {0, 64, 127}},
        {64, 129, false, {0, 64, 128}},   {64, 50, true, {0}},  // one node: its sweep moves nothing
        {32, 100, true, {0, 32, 64, 96}}, {1, 3, false, {0, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(road::smoothing_nodes(c.stride, c.n, c.closed), c.nodes) << c.stride << " of " << c.n;

    // A closed line of fewer than 64 points keeps its stride-64 sweep still
    // and carries nothing: smoothing it at all still moves its points.
    const auto points = arc(40, 12.0);
    std::vector<Room> bounds(40, Room{Fixed(-3.0), Fixed(3.0)});
    const auto offsets = road::smoothed_offsets(points, ups_of(40), sides_of(points), bounds, true);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_GE(offsets[i], Fixed(-3.0));
        EXPECT_LE(offsets[i], Fixed(3.0));
    }
}

TEST(PilotSmoothing, TestLoopsApexesLieTowardsTheInfield) {
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    auto routes = routes_beside_map(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop");
    ASSERT_TRUE(routes && *routes);
    Line line = (**routes)[0].line;
    ASSERT_TRUE(Line::read_road(line, track, params).has_value());
    // 60 points a straight and 64 a half turn, from the lower straight: the
    // apexes are the middles of the two turns. Sides point to the left of
    // travel, and a left turn bends towards them.
    for (const std::size_t apex : {std::size_t{60 + 32}, std::size_t{60 + 64 + 60 + 32}}) {
        const auto bend = line.bend(apex);
        ASSERT_TRUE(bend.has_value());
        ASSERT_NE(bend->side_curvature, Fixed(0.0));
        const Fixed towards_infield =
            bend->side_curvature > Fixed(0.0) ? line.racing_offsets[apex] : -line.racing_offsets[apex];
        EXPECT_GT(towards_infield, Fixed(0.5)) << "apex " << apex;
    }
}

}  // namespace
}  // namespace game::pilot
