// Replays made from runs and re-driven on the course built in code: the
// result comes back, inputs after the finish leave it alone, and replays of
// another build of the track or with a restart are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/course_track.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/tests/race/panic_message.hpp"

namespace game::race {
namespace {

using sim::car::CarParams;

// The course with its finish brought in to 30 m, past the checkpoint.
track::Track short_course() {
    track::Track track = course::course_track();
    track.finish = course::across(29.5, 30.5);
    return track;
}

// Into first gear, then full throttle up the course: enough to finish with
// ticks to spare.
std::vector<wire::WireInput> finishing_inputs() {
    std::vector<wire::WireInput> inputs(countdown_ticks, golden::wire_input(0, 0, 0, 0, 0, 0));
    inputs[0] = golden::wire_input(0, 0, 0, 0, 0, 2);
    inputs.insert(inputs.end(), 800, golden::wire_input(0, 255, 0, 0, 0, 0));
    return inputs;
}

TEST(ReplayDrive, ARunComesBackFromItsReplay) {
    const CarParams params = CarParams::gt_v10();
    const track::Track track = short_course();
    const std::vector<wire::WireInput> inputs = finishing_inputs();
    RunState run = RunState::at_start(params, track);
    std::size_t used = 0;
    while (run.phase != Phase::Finished && used < inputs.size()) {
        ASSERT_FALSE(tick(params, track, run, inputs[used].decode()));
        ++used;
    }
    ASSERT_EQ(run.phase, Phase::Finished);
    const std::vector<wire::WireInput> recorded(inputs.begin(), inputs.begin() + used);
    const Replay replay = Replay::of_run(run, track, "gt_v10", "driver", "0123456789ab", recorded);
    EXPECT_EQ(replay.version, replay_version);
    EXPECT_EQ(replay.build, "0123456789ab");
    EXPECT_EQ(replay.track, "course");
    EXPECT_EQ(replay.finish_tick, run.finish_tick);
    EXPECT_EQ(replay.finish, run.finish_time);
    EXPECT_EQ(replay.splits, run.checkpoint_times);
    EXPECT_TRUE(replay.assists.empty());

    const RunState again = replay.simulate(params, track);
    EXPECT_EQ(again.car, run.car);
    EXPECT_EQ(again.finish_tick, run.finish_tick);
    EXPECT_EQ(again.finish_time, run.finish_time);
    EXPECT_EQ(again.checkpoint_times, run.checkpoint_times);

    // Inputs after the finish are all stepped; the result stays that of the
    // finish.
    Replay longer = replay;
    longer.inputs.insert(longer.inputs.end(), 100, inputs.back());
    const RunState coasted = longer.simulate(params, track);
    EXPECT_EQ(coasted.ticks, used + 100);
    EXPECT_EQ(coasted.finish_tick, run.finish_tick);
    EXPECT_EQ(coasted.finish_time, run.finish_time);

    // No inputs: the run as it was made.
    Replay empty = replay;
    empty.inputs.clear();
    EXPECT_EQ(empty.simulate(params, track).car, RunState::at_start(params, track).car);
}

TEST(ReplayDrive, AReplayOfAnotherTrackBuildOrWithARestartIsRefused) {
    const CarParams params = CarParams::gt_v10();
    const track::Track track = course::course_track();
    Replay replay;
    replay.track = "course";
    replay.track_hash = track.drive_hash;
    replay.inputs.assign(10, golden::wire_input(0, 0, 0, 0, 0, 0));

    Replay other_build = replay;
    other_build.track_hash[31] ^= 1;
    Replay restarted = replay;
    restarted.inputs[5] = golden::wire_input(0, 0, 0, 0, 0, 16);
    struct Case {
        const Replay& replay;
        std::string message;
    };
    const Case cases[] = {
        {other_build, "replay is for a different build of track 'course'"},
        {restarted, "a replay never carries a restart"},
    };
    for (const Case& c : cases) {
        const common::Result<RunState> checked = c.replay.try_simulate(params, track);
        ASSERT_FALSE(checked) << c.message;
        EXPECT_EQ(checked.error().message, c.message);
        EXPECT_EQ(test_support::panic_message([&] { (void)c.replay.simulate(params, track); }), c.message);
    }
}

}  // namespace
}  // namespace game::race
