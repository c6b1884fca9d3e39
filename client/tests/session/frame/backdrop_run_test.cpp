// The backdrop run's rules: when it exists, how its end is noted and its new
// start asked for 3 s later, the fresh car sound of a replayed car, and the
// shown car's cues reaching the heard record once each.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "client/session/camera/aerial_view.hpp"
#include "client/session/frame/backdrop_run.hpp"

namespace client::session::frame {
namespace {

TEST(BackdropRun, ExistsBehindTheMenuOrAfterTheFinishWithARecordingInTheAerialView) {
    using game::race::Phase;
    struct Case {
        const char* what;
        bool backdrop;
        Phase player;
        bool inputs;
        std::optional<std::uint32_t> view;
        bool wanted;
    };
    const std::vector<Case> cases = {
        {"behind the menu", true, Phase::Countdown, true, camera::VIEW_AERIAL, true},
        {"after the finish", false, Phase::Finished, true, camera::VIEW_AERIAL, true},
        {"while racing", false, Phase::Racing, true, camera::VIEW_AERIAL, false},
        {"without a recording", true, Phase::Countdown, false, camera::VIEW_AERIAL, false},
        {"in the car's view", false, Phase::Finished, true, camera::VIEW_CAR, false},
        {"in the free camera", true, Phase::Countdown, true, camera::VIEW_FREE, false},
        {"without a camera rig", true, Phase::Countdown, true, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backdrop_run_wanted(c.backdrop, c.player, c.inputs, c.view), c.wanted) << c.what;
}

TEST(BackdropRun, ItsEndIsNotedOnceAndItStartsAgain600TicksLater) {
    using game::race::Phase;
    struct Case {
        const char* what;
        std::uint64_t ticks;
        Phase phase;
        std::optional<std::uint64_t> end_before;
        std::optional<std::uint64_t> end_after;
        bool ran_out;
        bool again;
    };
    constexpr std::size_t inputs = 1000;
    const std::vector<Case> cases = {
        {"still driving", 999, Phase::Racing, std::nullopt, std::nullopt, false, false},
        {"out of inputs", 1000, Phase::Racing, std::nullopt, 1000, true, false},
        {"finished early", 700, Phase::Finished, std::nullopt, 700, false, false},
        {"standing after the end", 1599, Phase::Racing, 1000, 1000, false, false},
        {"3 s after the end", 1600, Phase::Racing, 1000, 1000, false, true},
        {"3 s after the finish", 1300, Phase::Finished, 700, 700, false, true},
    };
    for (const Case& c : cases) {
        game::race::RunState run;
        run.ticks = c.ticks;
        run.phase = c.phase;
        std::optional<std::uint64_t> end = c.end_before;
        const BackdropEnd got = follow_backdrop_end(run, inputs, end);
        EXPECT_EQ(end, c.end_after) << c.what;
        EXPECT_EQ(got.ran_out, c.ran_out) << c.what;
        EXPECT_EQ(got.again, c.again) << c.what;
    }
}

TEST(BackdropRun, AReplayedCarIsHeardFromRestWithTheKnobs) {
    client::audio::SoundTune tune;
    tune.music_go_kick = 0.42f;
    const client::audio::AudioParams ear = fresh_replay_ear(tune);
    EXPECT_EQ(ear.tune.music_go_kick, 0.42f);
    EXPECT_EQ(ear.rpm, 0.0f);
    EXPECT_EQ(ear.landing, 0.0f);
    EXPECT_EQ(ear.knock, 0.0f);
    EXPECT_EQ(ear.master, 0.7f);
    EXPECT_EQ(ear.car_level, 0.8f);
    EXPECT_EQ(ear.car_near, 1.0f);
    EXPECT_EQ(ear.idle_rpm, 2300.0f);
    EXPECT_EQ(ear.limiter_rpm, 20000.0f);
    EXPECT_TRUE(ear.clutch_locked);
}

TEST(BackdropRun, TheShownCarsCuesReachTheHeardRecordOnce) {
    struct Case {
        const char* what;
        float heard_landing, shown_landing, landing;
        float heard_knock, shown_knock, knock;
    };
    const std::vector<Case> cases = {
        {"the shown car lands harder", 0.2f, 0.6f, 0.6f, 0.1f, 0.3f, 0.4f},
        {"the heard record already louder", 0.9f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        client::audio::AudioParams heard;
        client::audio::AudioParams shown;
        heard.landing = heard.landing_sing = c.heard_landing;
        shown.landing = shown.landing_sing = c.shown_landing;
        heard.knock = c.heard_knock;
        shown.knock = c.shown_knock;
        take_shown_cues(heard, shown);
        EXPECT_EQ(heard.landing, c.landing) << c.what;
        EXPECT_EQ(heard.landing_sing, c.landing) << c.what;
        EXPECT_FLOAT_EQ(heard.knock, c.knock) << c.what;
        EXPECT_EQ(shown.landing, 0.0f) << c.what;
        EXPECT_EQ(shown.landing_sing, 0.0f) << c.what;
        EXPECT_EQ(shown.knock, 0.0f) << c.what;
        // Taken again, nothing more is heard.
        take_shown_cues(heard, shown);
        EXPECT_FLOAT_EQ(heard.knock, c.knock) << c.what;
    }
}

}  // namespace
}  // namespace client::session::frame
