// The engine revved on the grid: when the copy of the waiting run is made,
// kept and dropped, how far one frame steps it at each clock rate, that it
// never leaves the countdown, and that the car sound follows the throttle
// through it while the run itself stays at its first tick.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "client/session/frame/grid_preview.hpp"
#include "game/tests/race/golden_race.hpp"

namespace client::session::frame {
namespace {

const game::sim::car::CarParams& preview_params() {
    static const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    return params;
}

game::race::RunState waiting_run() {
    return game::race::RunState::at_start(preview_params(), game::race::golden::test_loop());
}

TEST(GridPreview, MadeWhenTheHoldBeginsKeptUntilTheRunMovesDroppedWhileWatching) {
    struct Case {
        const char* what;
        bool had_preview;
        bool watching;
        bool held;
        game::race::Phase run_phase;
        bool stepped;  // the answer, and whether a preview is left
    };
    using game::race::Phase;
    const std::vector<Case> cases = {
        {"the hold begins", false, false, true, Phase::Countdown, true},
        {"the hold goes on", true, false, true, Phase::Countdown, true},
        {"the hold is over, the run still counting down", true, false, false, Phase::Countdown, true},
        {"the hold is over, the run races", true, false, false, Phase::Racing, false},
        {"a finished run", true, false, false, Phase::Finished, false},
        {"no hold and never a preview", false, false, false, Phase::Countdown, false},
        {"watching a recording", true, true, true, Phase::Countdown, false},
    };
    for (const Case& c : cases) {
        game::race::RunState run = waiting_run();
        run.phase = c.run_phase;
        run.ticks = 17;
        std::optional<GridPreview> preview;
        if (c.had_preview) preview = GridPreview{waiting_run(), 1.5};
        EXPECT_EQ(follow_start_hold(preview, run, c.watching, c.held, 4.0), c.stepped) << c.what;
        EXPECT_EQ(preview.has_value(), c.stepped) << c.what;
        if (!preview) continue;
        // A kept preview keeps its own time; a new one is the run as it is now.
        EXPECT_EQ(preview->preview_time, c.had_preview ? 1.5 : 4.0) << c.what;
        EXPECT_EQ(preview->run.ticks, c.had_preview ? 0u : 17u) << c.what;
    }
}

TEST(GridPreview, AFrameStepsTheTimePassedAtTheClockRateAtMost200Steps) {
    struct Case {
        const char* what;
        std::uint32_t rate;
        double since;  // s of the client's time since the preview's own
        std::uint32_t steps;
        double time_after;  // the preview's own time after, from 10 s
    };
    const std::vector<Case> cases = {
        {"half a second at rate 1", 1, 0.5, 100, 10.5},
        {"rate 3 steps 1/600 s", 3, 0.1001, 60, 10.1},
        {"rate 0 counts as 1", 0, 0.05, 10, 10.05},
        {"a 2 s stall runs 200 and keeps the rest", 1, 2.0, 200, 11.0},
        {"less than a step", 1, 0.004, 0, 10.0},
        {"the clock went back", 1, -1.0, 0, 10.0},
    };
    for (const Case& c : cases) {
        GridPreview preview{waiting_run(), 10.0};
        EXPECT_EQ(step_grid_preview(preview, preview_params(), game::race::golden::test_loop(), 0.0f, c.rate,
                                    10.0 + c.since),
                  c.steps)
            << c.what;
        EXPECT_NEAR(preview.preview_time, c.time_after, 1e-9) << c.what;
        EXPECT_EQ(preview.run.ticks, c.steps) << c.what;
    }
}

TEST(GridPreview, AWaitOfAMinuteNeverLeavesTheCountdown) {
    GridPreview preview{waiting_run(), 0.0};
    for (int s = 1; s <= 60; ++s) {
        step_grid_preview(preview, preview_params(), game::race::golden::test_loop(), 1.0f, 1, s);
        ASSERT_EQ(preview.run.phase, game::race::Phase::Countdown) << "after " << s << " s";
        ASSERT_LT(preview.run.ticks, PREVIEW_WRAP_TICK);
    }
}

TEST(GridPreview, TheThrottleRevsTheCarSoundAndLettingGoLetsTheRevsFall) {
    const game::track::Track& track = game::race::golden::test_loop();
    const game::race::RunState run = waiting_run();
    std::optional<GridPreview> preview;
    client::audio::AudioParams heard;
    const auto frames = [&](float throttle, double from, double to) {
        for (double now = from; now <= to + 1e-9; now += 1.0 / 60.0) {
            ASSERT_TRUE(follow_start_hold(preview, run, false, true, now));
            step_grid_preview(*preview, preview_params(), track, throttle, 1, now);
            preview_sound(heard, preview->run, preview_params(), throttle);
        }
    };
    frames(0.0f, 0.0, 0.5);
    const float idle = heard.rpm;
    EXPECT_GT(idle, 0.0f);
    frames(1.0f, 0.5, 1.0);
    const float revved = heard.rpm;
    EXPECT_EQ(heard.throttle_input, 1.0f);
    EXPECT_GT(revved, idle * 1.5f) << "a held throttle revs the waiting engine";
    frames(0.0f, 1.0, 2.0);
    EXPECT_EQ(heard.throttle_input, 0.0f);
    EXPECT_LT(heard.rpm, revved * 0.8f) << "let go, the revs fall";
    EXPECT_EQ(run.ticks, 0u);
}

}  // namespace
}  // namespace client::session::frame
