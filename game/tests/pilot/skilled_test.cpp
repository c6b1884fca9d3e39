// Skilled copies of a read line, and reading a line's road only once.

#include <string>

#include <gtest/gtest.h>

#include "game/pilot/line.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/race/panic_message.hpp"
#include "game/tests/support/road_builder.hpp"

namespace game::pilot {
namespace {

struct ReadRoad {
    tests::RoadSpec spec;
    track::Track track;
    sim::car::CarParams params = sim::car::CarParams::gt_v10();
    Line line;

    ReadRoad() {
        spec.centre = tests::oval_centre(80.0, 30.0, 2.0);
        spec.closed = true;
        spec.half_width = 6.0;
        spec.name = "skilled";
        track = tests::road_track(spec);
        line = tests::road_line(spec);
        const auto read = Line::read_road(line, track, params);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    }
};

TEST(PilotSkilled, ReplansOrRelaysACopy) {
    ReadRoad r;
    const Line before = r.line;
    // A mark on the laid points: a copy only planned again keeps it, one
    // laid again lays its points afresh from the drawn line.
    Line marked = r.line;
    marked.points[10].x += Fixed(0.25);

    struct Case {
        const char* label;
        Skill skill;
        bool relaid;
    };
    const Case cases[] = {
        {"racing line 1, lane 0", Skill{Fixed(1.0), Fixed(1.0), Fixed(1.0), Fixed(0.0), 0.0f}, false},
        {"faster in corners", Skill{Fixed(1.3), Fixed(0.4), Fixed(1.0), Fixed(0.0), 0.0f}, false},
        {"lane 0.5", Skill{Fixed(1.0), Fixed(1.0), Fixed(1.0), Fixed(0.5), 0.0f}, true},
        {"less racing line", Skill{Fixed(1.0), Fixed(1.25), Fixed(0.4), Fixed(0.0), 0.0f}, true},
    };
    for (const Case& c : cases) {
        const auto copy = Line::skilled(marked, r.track, r.params, c.skill);
        ASSERT_TRUE(copy.has_value()) << c.label;
        EXPECT_EQ(copy->points[10] == marked.points[10], !c.relaid) << c.label;
        EXPECT_EQ(copy->planned, std::vector<bool>(copy->size(), true)) << c.label;
        for (const Fixed gain : copy->corner_gains) EXPECT_EQ(gain, c.skill.corners - Fixed(1.0)) << c.label;
        EXPECT_EQ(copy->braking, c.skill.braking) << c.label;
        EXPECT_EQ(copy->racing_line, c.skill.racing_line) << c.label;
        EXPECT_EQ(copy->lane, c.skill.lane) << c.label;
        EXPECT_FALSE(copy->targets.empty()) << c.label;
    }
    // 1.3 in corners: gains of 0.3 everywhere, within rounding of 1.3 − 1.
    const auto faster = *Line::skilled(r.line, r.track, r.params, cases[1].skill);
    EXPECT_NEAR(faster.corner_gains[0].to_f64(), 0.3, 1e-12);
    // The line given is never changed.
    EXPECT_TRUE(r.line == before);
}

TEST(PilotSkilled, OnlyAReadLineIsSkilled) {
    ReadRoad r;
    const Line unread = tests::road_line(r.spec);
    EXPECT_EQ(
        race::test_support::panic_message([&] { (void)Line::skilled(unread, r.track, r.params, Skill{}); }),
        "a line is skilled only once its road is read");
}

TEST(PilotSkilled, ALinesRoadIsReadOnce) {
    ReadRoad r;
    const Line once = r.line;
    const auto again = Line::read_road(r.line, r.track, r.params);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "the road under this line has been read already");
    EXPECT_TRUE(r.line == once);
}

}  // namespace
}  // namespace game::pilot
