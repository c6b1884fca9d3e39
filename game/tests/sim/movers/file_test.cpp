// Reading mover nodes: kinds, their properties and every refusal a map
// author can meet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/movers/file.hpp"
#include "game/track/node_name.hpp"

namespace game::sim::movers {
namespace {

std::vector<track::SurfacedTriangle> one_triangle() {
    return {{{Fixed(0.0), Fixed(0.0), Fixed(0.0)},
             {Fixed(1.0), Fixed(0.0), Fixed(0.0)},
             {Fixed(0.0), Fixed(0.0), Fixed(1.0)},
             track::SurfaceKind::Metal}};
}

common::Result<MoverSpec> read(std::string_view name, std::string_view extras) {
    const std::string key = track::node_key(name);
    return read_mover(name, key, extras, Vec3{Fixed(1.0), Fixed(2.0), Fixed(3.0)}, one_triangle());
}

std::string problem_of(std::string_view name, std::string_view extras) {
    const common::Result<MoverSpec> spec = read(name, extras);
    return spec ? "<read>" : spec.error().message;
}

TEST(MoverFile, ReadsEachKindWithItsParameters) {
    const auto spin = read("Blade_mover_spin.002", R"({"mover_period": 1.0, "mover_phase": 0.5})");
    ASSERT_TRUE(spin) << spin.error().message;
    EXPECT_EQ(spin->name, "Blade_mover_spin.002");
    EXPECT_EQ(spin->period, 200u);
    EXPECT_EQ(spin->phase, 400u);
    EXPECT_EQ(spin->axis, (Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)}));
    EXPECT_TRUE(std::holds_alternative<Spin>(spin->motion));

    const auto phase = read("mover_spin", R"({"mover_period": 0.015, "mover_phase": 0.5})");
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->phase, 6u);  // round(0.5 × 12) mod 12

    // Blender's +y is the simulation's -z; the axis is normalised.
    const auto shuttle =
        read("mover_shuttle", R"({"mover_period": 2, "mover_travel": 0.1, "mover_axis": [0, 2, 0]})");
    ASSERT_TRUE(shuttle);
    EXPECT_EQ(shuttle->axis, (Vec3{Fixed(0.0), Fixed(0.0), Fixed(-1.0)}));
    EXPECT_EQ(std::get<Shuttle>(shuttle->motion).travel, Fixed(static_cast<double>(0.1f)));

    const auto cam =
        read("mover_cam", R"({"mover_period": 0.02, "mover_cam_way": "slide", "mover_cam": [0, 3]})");
    ASSERT_TRUE(cam) << cam.error().message;
    const Cam& c = std::get<Cam>(cam->motion);
    EXPECT_TRUE(c.slide);
    ASSERT_EQ(c.profile.count, 2);
    EXPECT_EQ(c.profile.stages[0], (Stage{StageKind::Ease, 2, Fixed(3.0), Fixed(0.0), 0}));
    EXPECT_EQ(c.profile.stages[1], (Stage{StageKind::Ease, 2, Fixed(0.0), Fixed(0.0), 0}));

    const auto stamp = read("press_mover_stamp", R"({"mover_period": 0.05, "mover_travel": 2,
        "mover_times": [0.01, 0.01, 0, 0.02, 0.01], "mover_tell": [0.1, 0.05, 3]})");
    ASSERT_TRUE(stamp) << stamp.error().message;
    const Profile& p = std::get<Stamp>(stamp->motion).profile;
    EXPECT_EQ(p.count, 4);  // the slam of no time is dropped
    EXPECT_EQ(p.stages[1].kind, StageKind::Shake);
    EXPECT_EQ(p.stages[1].cycles, 3u);

    const auto holder =
        read("gate_mover_holder", R"({"mover_holds": "phys_piece_crate", "mover_open_way": "turn",
        "mover_open": 90, "mover_open_secs": 0.5, "mover_open_delay_secs": 2})");
    ASSERT_TRUE(holder) << holder.error().message;
    EXPECT_EQ(holder->holds, "phys_piece_crate");
    const Holder& h = std::get<Holder>(holder->motion);
    EXPECT_EQ(h.open, Fixed(static_cast<double>(static_cast<float>(90 * 0.017453292519943295))));
    EXPECT_EQ(h.open_ticks, 100u);
    EXPECT_EQ(h.delay, 400u);
    EXPECT_EQ(holder->period, 1u);
}

TEST(MoverFile, RefusesWithSentencesThatNameTheNode) {
    struct Case {
        const char* name;
        const char* extras;
        const char* problem;
    };
    const Case cases[] = {
        {"mover_spin", "{}",
         "'mover_spin': a mover needs a `mover_period` custom property, its cycle in seconds"},
        {"mover_spin", R"({"mover_period": -1})",
         "'mover_spin': `mover_period` must be a positive number of seconds, got -1"},
        {"mover_spin", R"({"mover_period": 0.0125})",
         "'mover_spin': `mover_period` must be a whole number of ticks at 200 Hz, so the movers keep their "
         "place over "
         "a long run. 0.0125 s is 2.5 ticks: use 0.01 s or 0.015 s"},
        {"mover_spin", R"({"mover_period": 1e20})",
         "'mover_spin': `mover_period` must be shorter than 4611686018427387904 ticks, got "
         "100000000000000000000 s"},
        {"mover_flip", R"({"mover_period": 1})",
         "'mover_flip': unknown mover 'flip'. Known: spin, shuttle, swing, snap, stamp, cam, stream, roll, "
         "holder"},
        {"mover_shuttle", R"({"mover_period": 1})",
         "'mover_shuttle': a shuttle needs a `mover_travel` custom property, its end-to-end travel in "
         "metres"},
        {"mover_shuttle", R"({"mover_period": 1, "mover_travel": 1e39})",
         "'mover_shuttle': `mover_travel` must lie within the single-precision range, got "
         "1000000000000000000000000000000000000000"},
        {"mover_roll", R"({"mover_period": 1, "mover_travel": 1, "mover_radius": 1e39})",
         "'mover_roll': `mover_radius` must lie within the single-precision range, got "
         "1000000000000000000000000000000000000000"},
        {"mover_roll", R"({"mover_period": 1, "mover_travel": 1, "mover_radius": 0})",
         "'mover_roll': `mover_radius` must be a positive number of metres, got 0"},
        {"mover_stream", R"({"mover_period": 1, "mover_travel": "far"})",
         "'mover_stream': `mover_travel` must be a number, got \"far\""},
        {"mover_swing", R"({"mover_period": 1, "mover_sweep": 400})",
         "'mover_swing': `mover_sweep` must be above 0 and no more than 360 degrees, got 400"},
        {"mover_cam", R"({"mover_period": 0.02, "mover_cam_way": "slide", "mover_cam": [0, 3, 1]})",
         "'mover_cam': 3 cam keys share 4 ticks unevenly: give `mover_times`, or a period that is a whole "
         "number of "
         "ticks per key"},
        {"mover_cam", R"({"mover_period": 0.02, "mover_cam_way": "spin", "mover_cam": [0, 3]})",
         "'mover_cam': a cam needs `mover_cam_way`, `turn` or `slide`, got Some(\"spin\")"},
        {"mover_cam", R"({"mover_period": 0.02, "mover_cam_way": "turn", "mover_cam": [1, 3]})",
         "'mover_cam': `mover_cam` needs two keys or more, the first 0 (the pose as drawn), got [1.0, 3.0]"},
        {"mover_stamp",
         R"({"mover_period": 0.05, "mover_travel": 2, "mover_times": [0.01, 0.01, 0.01, 0.01, 0.01],
           "mover_tell": [0.1, 0.05]})",
         "'mover_stamp': `mover_tell` must hold 3 numbers, got 2"},
        {"mover_stamp",
         R"({"mover_period": 0.05, "mover_travel": 2, "mover_times": [0.005, 0.005, 0.005, 0.005, 0.005],
           "mover_tell": [0.1, 0.05, 1]})",
         "'mover_stamp': the stages in `mover_times` last 0.025 s together, and `mover_period` is 0.05 s: "
         "they must be "
         "the same"},
        {"mover_stamp",
         R"({"mover_period": 0.05, "mover_travel": 2, "mover_times": [0.0125, 0.0075, 0.01, 0.01, 0.01],
           "mover_tell": [0.1, 0.05, 1]})",
         "'mover_stamp': every time in `mover_times` must be a whole number of ticks at 200 Hz, and 0.0125 s "
         "is 2.5 "
         "ticks"},
        {"mover_snap",
         R"({"mover_period": 0.06, "mover_sweep": 90, "mover_times": [0.01, 0.01, 0.01, 0.01, 0.01, 0.01],
           "mover_tell": [-2, 2]})",
         "'mover_snap': a shake's size is how far it goes either way, never below 0, got -0.0349"},
        {"mover_snap",
         R"({"mover_period": 0.06, "mover_sweep": 90, "mover_times": [0.01, 0.01, 0.01, 0.01, 0.01, 0.01],
           "mover_tell": [2, 101]})",
         "'mover_snap': a count in `mover_tell` must be a whole number from 0 to 100, got 101"},
        {"mover_spin", R"({"mover_period": 1, "mover_axis": [0, 0, 1e39]})",
         "'mover_spin': `mover_axis` must be three numbers in Blender's axes, got [0,0,1e+39]"},
        {"mover_spin", R"({"mover_period": 1, "mover_axis": [0, 0, 0]})",
         "'mover_spin': `mover_axis` must point somewhere, got [0,0,0]"},
        {"mover_spin", R"({"mover_period": 1, "mover_phase": 1})",
         "'mover_spin': `mover_phase` runs from 0 up to (not including) 1, got 1"},
        {"mover_holder", R"({"mover_open_way": "turn"})",
         "'mover_holder': a holder needs `mover_holds`, the `phys_piece_` it holds"},
        {"mover_holder", R"({"mover_holds": "p"})",
         "'mover_holder': a holder needs `mover_open_way`, `turn` or `slide`, got None"},
        {"mover_holder",
         R"({"mover_holds": "p", "mover_open_way": "slide", "mover_open": 101, "mover_open_secs": 1})",
         "'mover_holder': a sliding holder opens by more than 0 and no more than 100 m either way, got 101"},
        {"mover_holder",
         R"({"mover_holds": "p", "mover_open_way": "slide", "mover_open": 1, "mover_open_secs": 0})",
         "'mover_holder': `mover_open_secs` must be a whole number of ticks at 200 Hz and at least one, got "
         "0 s"},
        {"mover_holder",
         R"({"mover_holds": "p", "mover_open_way": "slide", "mover_open": 1, "mover_open_secs": 1,
           "mover_open_delay_secs": 1e13})",
         "'mover_holder': `mover_open_delay_secs` must be at most 1000000000000 s, got 10000000000000"},
        {"mover_holder",
         R"({"mover_holds": "p", "mover_open_way": "slide", "mover_open": 1, "mover_open_secs": 1,
           "mover_open_delay_secs": "soon"})",
         "'mover_holder': `mover_open_delay_secs` must be a number of seconds, got \"soon\""},
    };
    for (const Case& c : cases) EXPECT_EQ(problem_of(c.name, c.extras), c.problem) << c.extras;

    // A mover needs something to move, and that comes first.
    const common::Result<MoverSpec> empty =
        read_mover("mover_spin", "mover_spin", R"({"mover_period": 1})", {}, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "'mover_spin': a mover has no triangles to move");
}

}  // namespace
}  // namespace game::sim::movers
