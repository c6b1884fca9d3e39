// Reading the road under a line, laying it and planning its speeds, on
// straight roads built in code: what each stage writes where the road stops,
// narrows, carries kerbs, grass, water, pads and launching pieces, and where
// the line file caps the speed. Then a landing exactly on a point's height.

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/pilot/line.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/support/road_builder.hpp"
#include "game/track/track.hpp"

namespace game::pilot {
namespace {

using tests::RoadBody;
using tests::RoadSpec;

Vec3 at_xyz(double x, double y, double z) {
    return Vec3{Fixed(x), Fixed(y), Fixed(z)};
}

// A car exactly 2 m across its wheels, so that the margin the road reading
// keeps from each edge (half the width and 0.5 m) is 1.5 m, a whole number
// of its 0.5 m probe steps.
sim::car::CarParams two_metre_car() {
    auto params = sim::car::CarParams::gt_v10();
    for (auto& wheel : params.wheels) {
        wheel.width = Fixed(0.5);
        wheel.hardpoint.x = wheel.hardpoint.x < Fixed(0.0) ? Fixed(-0.75) : Fixed(0.75);
    }
    return params;
}

// A straight road along +z from the origin, centre points 2 m apart.
RoadSpec straight(std::size_t points, double half_width) {
    RoadSpec spec;
    spec.centre = tests::straight_centre(points, 2.0);
    spec.half_width = half_width;
    spec.name = "straight";
    return spec;
}

// The line of a road: along its centre points, or halfway between them (one
// point fewer, point i at z = 2i + 1), so that a hole of the road from centre
// point i to i + 1 leaves line point i without road and every other line
// point well inside a road quad.
Line line_of(const RoadSpec& road, bool between) {
    if (!between) return tests::road_line(road);
    RoadSpec shifted = road;
    shifted.centre.clear();
    for (std::size_t i = 0; i + 1 < road.centre.size(); ++i)
        shifted.centre.push_back((road.centre[i] + road.centre[i + 1]) * Fixed(0.5));
    return tests::road_line(shifted);
}

// The line of a road with the speed caps given, read from its file.
Line capped_line(const RoadSpec& road, const std::vector<std::optional<double>>& caps) {
    nlohmann::json file = nlohmann::json::parse(tests::road_line_json(road));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& cap : caps) list.push_back(cap ? nlohmann::json(*cap) : nlohmann::json(nullptr));
    file["caps"] = list;
    const std::string text = file.dump();
    auto line = Line::from_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), road.name);
    EXPECT_TRUE(line.has_value()) << (line ? "" : line.error().message);
    return std::move(*line);
}

struct ReadLine {
    track::Track track;
    Line line;
};

ReadLine read(const RoadSpec& road, Line line, const sim::car::CarParams& params) {
    ReadLine out{tests::road_track(road), std::move(line)};
    const auto done = Line::read_road(out.line, out.track, params);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message);
    return out;
}

bool empty_room(const Room& r) {
    return r.lo == Fixed(0.0) && r.hi == Fixed(0.0);
}

TEST(PilotRoadReading, WritesTheRoomHeldPointsAndLaunchMarksOfEachRoad) {
    const auto params = two_metre_car();
    ASSERT_EQ(Car::of(params).half_width, Fixed(1.0));
    struct Case {
        const char* label;
        RoadSpec road;
        bool between;
        std::function<void(const Line&)> check;
    };
    const auto launch_pad = [](const char* kind, double aside) {
        RoadSpec road = straight(101, 6.0);
        road.bodies.push_back(RoadBody{kind, at_xyz(aside, 0.4, 100.0), {0.4, 0.4, 0.4}, 20.0});
        return road;
    };
    const std::vector<Case> cases{
        {"a point without road is held and clears 64 m before it and 16 m after it",
         [&] {
             RoadSpec road = straight(102, 5.0);
             road.holes = {60};  // line point 60, 120 m along the line
             return road;
         }(),
         true,
         [](const Line& line) {
             EXPECT_TRUE(empty_room(line.road_room[60]));
             EXPECT_FALSE(empty_room(line.road_room[59]));
             EXPECT_FALSE(empty_room(line.road_room[61]));
             for (std::size_t i = 1; i + 1 < line.size(); ++i)
                 EXPECT_EQ(empty_room(line.room[i]), i >= 28 && i <= 68) << "point " << i;
         }},
        {"a reach equal to the margin leaves no room, the left side written as -0", straight(60, 1.75), false,
         [](const Line& line) {
             EXPECT_EQ(line.road_room[30].lo, Fixed(0.0));
             EXPECT_TRUE(std::signbit(line.road_room[30].lo.to_f64()));
             EXPECT_EQ(line.road_room[30].hi, Fixed(0.0));
             EXPECT_FALSE(std::signbit(line.road_room[30].hi.to_f64()));
         }},
        {"a reach one step past the margin leaves 0.5 m a side", straight(60, 2.25), false,
         [](const Line& line) {
             EXPECT_EQ(line.road_room[30], (Room{Fixed(-0.5), Fixed(0.5)}));
             EXPECT_EQ(line.room[30], line.road_room[30]);
         }},
        {"a kerb beside the asphalt extends the reach and grass beyond it ends it",
         [] {
             RoadSpec road = straight(60, 3.25);
             road.kerb = 1.0;
             road.grass = 4.0;
             return road;
         }(),
         false,
         [](const Line& line) {
             EXPECT_EQ(line.road_room[30], (Room{Fixed(-2.5), Fixed(2.5)}));
         }},
        {"grass beside the asphalt ends the reach",
         [] {
             RoadSpec road = straight(60, 3.25);
             road.grass = 4.0;
             return road;
         }(),
         false,
         [](const Line& line) {
             EXPECT_EQ(line.road_room[30], (Room{Fixed(-1.5), Fixed(1.5)}));
         }},
        {"a launch pad 1.2 m to the side marks its point 2 and the next ones 1",
         launch_pad("launch_pad", 1.2), false,
         [](const Line& line) {
             EXPECT_EQ(line.launch_marks[50], 2);
             EXPECT_EQ(line.launch_marks[49], 1);
             EXPECT_EQ(line.launch_marks[51], 1);
             EXPECT_EQ(line.launch_marks[40], 0);
             EXPECT_TRUE(empty_room(line.room[50]));
             EXPECT_TRUE(empty_room(line.room[49]));
         }},
        {"a launch pad 5 m to the side marks its point 1", launch_pad("launch_pad", 5.0), false,
         [](const Line& line) {
             EXPECT_EQ(line.launch_marks[50], 1);
             EXPECT_EQ(line.launch_marks[47], 1);  // 6 m along, 7.8 m away
             EXPECT_EQ(line.launch_marks[46], 0);
         }},
        {"a piece named with a capital letter launches nothing", launch_pad("Launch_pad", 1.2), false,
         [](const Line& line) {
             for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(line.launch_marks[i], 0) << i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadLine r = read(c.road, line_of(c.road, c.between), params);
        ASSERT_TRUE(r.line.road_read);
        ASSERT_EQ(r.line.road_room.size(), r.line.size());
        // The first and last points of an open line have no room.
        EXPECT_TRUE(empty_room(r.line.room.front()));
        EXPECT_TRUE(empty_room(r.line.room.back()));
        c.check(r.line);
    }
}

TEST(PilotRoadReading, ListsThePointsWhoseRoadIsADeckOnAMover) {
    // Line points halfway between the centre points: a hole from centre
    // point i to i + 1 leaves line point i (z = 2i + 1) without road.
    using Marked = std::vector<std::pair<std::size_t, track::SurfaceKind>>;
    const auto deck = [](double z, std::array<double, 2> half, sim::movers::Motion motion,
                         track::SurfaceKind surface = track::SurfaceKind::Metal) {
        tests::RoadDeck d;
        d.centre = at_xyz(0.0, 0.0, z);
        d.half = half;
        d.motion = std::move(motion);
        d.surface = surface;
        return d;
    };
    const auto along_z = [](tests::RoadDeck d) {
        d.axis = at_xyz(0.0, 0.0, 1.0);
        return d;
    };
    const sim::movers::Shuttle eight_metres{Fixed(8.0)};
    struct Case {
        const char* label;
        std::vector<std::size_t> holes;
        std::vector<tests::RoadDeck> decks;
        std::optional<Marked> marked;
    };
    const std::vector<Case> cases{
        {"a road without movers has none", {20}, {}, std::nullopt},
        {"a deck far from the line gives none",
         {20},
         {[&] {
             tests::RoadDeck d = deck(41.0, {6.0, 6.0}, sim::movers::Spin{});
             d.centre = at_xyz(100.0, 0.0, 41.0);
             return d;
         }()},
         std::nullopt},
        {"a deck by points that all have road under them gives an empty list",
         {},
         {deck(80.0, {6.0, 6.0}, sim::movers::Spin{})},
         Marked{}},
        {"a turntable over a hole lists each point over it once, with its surface",
         {20, 21, 22, 23, 24},
         {deck(45.0, {6.0, 6.0}, sim::movers::Spin{}, track::SurfaceKind::Wood)},
         Marked{{20, track::SurfaceKind::Wood},
                {21, track::SurfaceKind::Wood},
                {22, track::SurfaceKind::Wood},
                {23, track::SurfaceKind::Wood},
                {24, track::SurfaceKind::Wood}}},
        // At rest it covers z 76 to 78, and 4 m either way at the ends of its
        // travel: it lies under point 40 (z = 81) only near one end, at many
        // of its sampled poses, and is listed once.
        {"a shuttle that reaches a hole at some of its poses lists it once",
         {40},
         {along_z(deck(77.0, {3.0, 1.0}, eight_metres))},
         Marked{{40, track::SurfaceKind::Metal}}},
        {"points of two decks are sorted by point, whatever the decks' order",
         {20, 21, 22, 23, 24, 40},
         {along_z(deck(77.0, {3.0, 1.0}, eight_metres)), deck(45.0, {6.0, 6.0}, sim::movers::Spin{})},
         Marked{{20, track::SurfaceKind::Metal},
                {21, track::SurfaceKind::Metal},
                {22, track::SurfaceKind::Metal},
                {23, track::SurfaceKind::Metal},
                {24, track::SurfaceKind::Metal},
                {40, track::SurfaceKind::Metal}}},
        {"a deck too narrow for both wheels' rays lists nothing",
         {20},
         {along_z(deck(41.0, {0.5, 6.0}, eight_metres))},
         Marked{}},
    };
    const auto params = two_metre_car();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RoadSpec road = straight(61, 5.0);
        road.holes = c.holes;
        road.decks = c.decks;
        const ReadLine r = read(road, line_of(road, true), params);
        EXPECT_EQ(r.line.mover_points, c.marked);
    }
}

TEST(PilotRoadReading, ARoadMapFileReadsTheSameRoadAsTheTrackBuiltInCode) {
    // The road as a map file, read back, under the same line: every field
    // the reading writes is the same, so maps written from a road (the
    // committed fixtures) drive as the tests' roads do.
    const auto params = two_metre_car();
    std::vector<std::pair<const char*, RoadSpec>> roads;
    roads.emplace_back("plain", straight(60, 5.0));
    {
        RoadSpec road = straight(81, 3.25);
        road.kerb = 1.0;
        road.grass = 4.0;
        road.gates = {20, 50};
        road.finish = 70;
        road.pads = {{30, sim::EffectKind::Spring3}, {60, sim::EffectKind::Turbo}};
        road.water.push_back(track::Obb{.center = at_xyz(0.0, 0.15, 90.0),
                                        .axis0 = at_xyz(1.0, 0.0, 0.0),
                                        .axis1 = at_xyz(0.0, 1.0, 0.0),
                                        .axis2 = at_xyz(0.0, 0.0, 1.0),
                                        .half0 = Fixed(8.0),
                                        .half1 = Fixed(0.15),
                                        .half2 = Fixed(4.0)});
        road.bodies.push_back(RoadBody{"launch_pad", at_xyz(1.5, 0.4, 100.0), {0.4, 0.4, 0.4}, 20.0});
        road.holes = {40, 41};
        tests::RoadDeck deck;
        deck.centre = at_xyz(0.0, 0.0, 82.0);
        deck.half = {5.0, 5.0};
        road.decks.push_back(deck);
        roads.emplace_back("kerbs, grass, gates, pads, water, a launch pad and a turntable", road);
    }
    for (auto& [label, road] : roads) {
        SCOPED_TRACE(label);
        const track::Track built = tests::road_track(road);
        const std::vector<std::uint8_t> bytes = tests::road_map(road);
        auto read_back = track::Track::from_glb(bytes, road.name, "road_map");
        ASSERT_TRUE(read_back.has_value()) << read_back.error().message;
        EXPECT_EQ(read_back->checkpoints.size(), built.checkpoints.size());
        EXPECT_EQ(read_back->effect_zones.size(), built.effect_zones.size());
        EXPECT_EQ(read_back->collision.water.size(), built.collision.water.size());
        EXPECT_EQ(read_back->movers.size(), built.movers.size());
        EXPECT_EQ(read_back->start.position, built.start.position);
        EXPECT_EQ(read_back->start.forward, built.start.forward);

        Line from_code = line_of(road, true);
        Line from_file = line_of(road, true);
        ASSERT_TRUE(Line::read_road(from_code, built, params).has_value());
        ASSERT_TRUE(Line::read_road(from_file, *read_back, params).has_value());
        EXPECT_EQ(from_file.road_room, from_code.road_room);
        EXPECT_EQ(from_file.room, from_code.room);
        EXPECT_EQ(from_file.launch_marks, from_code.launch_marks);
        EXPECT_EQ(from_file.mover_points, from_code.mover_points);
        EXPECT_EQ(from_file.points, from_code.points);
        // The same bytes each time.
        EXPECT_EQ(tests::road_map(road), bytes);
    }
}

TEST(PilotLaying, ShiftsToALaneAndReadsGripWaterAndPads) {
    const auto params = two_metre_car();
    struct Case {
        const char* label;
        RoadSpec road;
        bool between;
        Skill skill;
        std::function<void(const Line&)> check;
    };
    // Asphalt 4.75 m a side: the room is 3 m a side, but none at line points
    // 60 and 61, over a hole of the road.
    const auto holed = [] {
        RoadSpec road = straight(102, 4.75);
        road.holes = {60, 61};
        return road;
    };
    // Whether the laid line moves at most 5 cm sideways per metre.
    const auto gradual = [](const Line& line) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const double step = std::abs((line.offsets[i + 1] - line.offsets[i]).to_f64());
            const double along = (line.drawn_points[i + 1] - line.drawn_points[i]).length().to_f64();
            EXPECT_LE(step, 0.05 * along + 1e-12) << "point " << i;
        }
    };
    const std::vector<Case> cases{
        {"a lane of 0.5 on 3 m of room shifts the line 1.5 m, gradually from where the room is 0", holed(),
         true, Skill{.lane = Fixed(0.5)},
         [&](const Line& line) {
             for (std::size_t i = 0; i <= 36; ++i) EXPECT_EQ(line.offsets[i], Fixed(1.5)) << "point " << i;
             EXPECT_LT(line.offsets[60], Fixed(0.5));
             EXPECT_GT(line.offsets[60], Fixed(0.0));
             EXPECT_EQ(line.points[10], line.drawn_points[10] + line.sides[10] * Fixed(1.5));
             gradual(line);
         }},
        {"a lane of -0.5 shifts the other way", holed(), true, Skill{.lane = Fixed(-0.5)},
         [&](const Line& line) {
             for (std::size_t i = 0; i <= 36; ++i) EXPECT_EQ(line.offsets[i], Fixed(-1.5)) << "point " << i;
             gradual(line);
         }},
        {"water over the asphalt takes the wet grip",
         [] {
             RoadSpec road = straight(60, 6.0);
             road.water.push_back(track::Obb{.center = at_xyz(0, 0, 60),
                                             .axis0 = at_xyz(1, 0, 0),
                                             .axis1 = at_xyz(0, 1, 0),
                                             .axis2 = at_xyz(0, 0, 1),
                                             .half0 = Fixed(8.0),
                                             .half1 = Fixed(0.5),
                                             .half2 = Fixed(5.0)});
             return road;
         }(),
         false, Skill{},
         [&](const Line& line) {
             const auto& asphalt = params.surfaces[static_cast<std::size_t>(track::SurfaceKind::Asphalt)];
             ASSERT_TRUE(line.grips[10] && line.grips[30]);
             EXPECT_EQ(*line.grips[10], asphalt.grip.min(asphalt.side_grip));
             EXPECT_EQ(*line.grips[30], *line.grips[10] * params.water.wet_grip);
             EXPECT_NE(*line.grips[30], *line.grips[10]);
             EXPECT_EQ(*line.grips[20], *line.grips[10]);  // 20 m along: beside the water
         }},
        {"a Spring3 zone gives the pad level 3, a turbo zone none",
         [] {
             RoadSpec road = straight(60, 6.0);
             road.pads = {{20, sim::EffectKind::Turbo}, {30, sim::EffectKind::Spring3}};
             return road;
         }(),
         false, Skill{},
         [](const Line& line) {
             EXPECT_EQ(line.pads[30], std::optional<std::uint8_t>(3));
             EXPECT_EQ(line.pads[20], std::nullopt);
             EXPECT_EQ(line.pads[10], std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReadLine r = read(c.road, line_of(c.road, c.between), params);
        auto laid = Line::skilled(r.line, r.track, params, c.skill);
        ASSERT_TRUE(laid.has_value()) << laid.error().message;
        ASSERT_EQ(laid->offsets.size(), laid->size());
        c.check(*laid);
    }
}

TEST(PilotSpeedPlan, PlansAStraightAndBrakesBackFromACap) {
    const auto params = sim::car::CarParams::gt_v10();
    const RoadSpec road = straight(100, 6.0);
    const std::size_t n = road.centre.size();
    const auto planned = [&](Line line, Skill skill) {
        ReadLine r = read(road, std::move(line), params);
        auto out = Line::skilled(r.line, r.track, params, skill);
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
        return std::move(*out);
    };
    const auto every = [](const std::vector<Fixed>& values, double want) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] != Fixed(want))
                return ::testing::AssertionFailure() << "point " << i << ": " << values[i].to_f64();
        return ::testing::AssertionSuccess();
    };

    // A straight, level open line: nothing limits it, or the corner factor
    // alone, the end points without bends included.
    struct Straight {
        double corners;
        double speed;
    };
    for (const Straight s : {Straight{1.0, 150.0}, Straight{0.9, 135.0}}) {
        SCOPED_TRACE(s.corners);
        const Line line = planned(tests::road_line(road), Skill{.corners = Fixed(s.corners)});
        EXPECT_TRUE(every(line.limits, s.speed));
        EXPECT_TRUE(every(line.braked, s.speed));
        EXPECT_TRUE(every(line.targets, s.speed));
        EXPECT_TRUE(every(line.side_bends, 0.0));
    }

    // A cap of 10 at point 50 brakes the points before it with the cap's own
    // share 0.7, whatever braking share the skill has above it.
    std::vector<std::optional<double>> caps(n);
    caps[50] = 10.0;
    const Line firm = planned(capped_line(road, caps), Skill{.braking = Fixed(1.0)});
    const Line capped = planned(capped_line(road, caps), Skill{.braking = Fixed(0.7)});
    const Line soft = planned(capped_line(road, caps), Skill{.braking = Fixed(0.5)});
    EXPECT_EQ(firm.braked[50], Fixed(10.0));
    EXPECT_EQ(firm.braked[51], Fixed(150.0));
    EXPECT_EQ(firm.braked, capped.braked);
    EXPECT_LT(soft.braked[49], firm.braked[49]);
    for (std::size_t i = 1; i <= 50; ++i) {
        EXPECT_LE(firm.braked[i], firm.braked[i - 1]) << i;
        EXPECT_EQ(firm.targets[i - 1], Fixed(10.0)) << i;
    }
    EXPECT_LT(firm.braked[0], Fixed(150.0));

    // One step of the braking curve by its rule: on level asphalt,
    // v' = sqrt(v² + 2·d·a·0.7) with a = min(N·grip·longitudinal grip, the
    // brake cap) + drag·v² and N = 9.81 + (downforce + braking downforce)·v².
    const Car car = *firm.car;
    const double v = 10.0;
    const double d = firm.segments[49].to_f64();
    const double normal = 9.81 + (car.downforce + car.brake_downforce).to_f64() * v * v;
    const double force = std::min(normal * firm.grips[49]->to_f64() * car.longitudinal_grip.to_f64(),
                                  car.brake_decel.to_f64());
    const double a = std::max(force + car.drag.to_f64() * v * v, 0.5);
    EXPECT_NEAR(firm.braked[49].to_f64(), std::sqrt(v * v + 2.0 * d * a * 0.7), 1e-9);
}

TEST(PilotLineQueries, AFlightLandsExactlyOnAPointsHeight) {
    const auto params = sim::car::CarParams::gt_v10();
    const RoadSpec road = straight(60, 6.0);
    const ReadLine r = read(road, tests::road_line(road), params);
    const Line& line = r.line;
    ASSERT_EQ(line.segments[10], Fixed(2.0));
    struct Case {
        const char* label;
        double raised;  // m above point 10
        double dz;      // the flight's direction along z
        Flight::Outcome outcome;
        std::size_t at;
        double time;
    };
    // 2 m/s across, 1 m/s up, 2 m/s² down: one second to the next point,
    // where the flight is back at its own height.
    for (const Case& c : {
             Case{"level with the points: F = H lands at the next point", 0.0, 1.0, Flight::Outcome::Landed,
                  11, 1.0},
             Case{"a centimetre above them: a point later", 0.01, 1.0, Flight::Outcome::Landed, 12, 2.0},
             Case{"flying back along the line: every point is behind it", 0.0, -1.0,
                  Flight::Outcome::NoLanding, 0, 0.0},
         }) {
        SCOPED_TRACE(c.label);
        const Vec3 start = line.points[10] + at_xyz(0, c.raised, 0);
        const Flight f =
            line.flight(start, 10, false, Fixed(2.0), Fixed(1.0), Fixed(2.0), Fixed(0.0), Fixed(c.dz));
        EXPECT_EQ(f.outcome, c.outcome);
        if (c.outcome != Flight::Outcome::Landed) continue;
        EXPECT_EQ(f.at, c.at);
        EXPECT_EQ(f.time, Fixed(c.time));
    }
}

}  // namespace
}  // namespace game::pilot
