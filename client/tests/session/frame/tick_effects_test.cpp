// What each tick hands the ears and the water: the music's flight, landing
// and start cues, how loud a car is heard from where, the rings of wheels
// dipping into water, and the car sound's record of the heard car.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/session/frame/tick_effects.hpp"
#include "game/tests/race/golden_race.hpp"

namespace client::session::frame {
namespace {

// `ticks` of `facts`, one after the other.
void hold(MusicCues& cues, const CueFacts& facts, int ticks, const client::audio::SoundTune& tune) {
    for (int t = 0; t < ticks; ++t) step_music_cues(cues, facts, tune);
}

CueFacts flying(float height) {
    CueFacts f;
    f.airborne = true;
    f.height = height;
    f.speed_ms = 30.0f;
    return f;
}

TEST(MusicCues, AFlightMufflesOnlyPastAQuarterSecondAndALandingKicksOnlyPastAThird) {
    const client::audio::SoundTune tune;
    struct Case {
        const char* what;
        int air_ticks;
        float height;  // m above the ground in the air
        bool muffled;  // at the landing
        float kick;    // just after the landing
    };
    const std::vector<Case> cases = {
        {"a 0.2 s hop off a ramp", 40, 12.0f, false, 0.0f},
        {"a 0.36 s jump kicks a little", 72, 12.0f, true, 0.4f + 0.6f * 0.01f / 0.55f},
        {"a 1 s flight kicks whole", 200, 12.0f, true, 1.0f},
        {"a 1 s flight low over the ground muffles nothing", 200, 1.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicCues cues;
        hold(cues, CueFacts{.speed_ms = 30.0f}, 10, tune);
        hold(cues, flying(c.height), c.air_ticks, tune);
        EXPECT_TRUE(cues.airborne);
        EXPECT_NEAR(cues.air_time, 0.005f * static_cast<float>(c.air_ticks), 1e-4f);
        EXPECT_EQ(cues.muffle > 0.01f, c.muffled) << cues.muffle;
        EXPECT_LE(cues.muffle, tune.music_flight_muffle);
        step_music_cues(cues, CueFacts{.speed_ms = 30.0f}, tune);
        EXPECT_FALSE(cues.airborne);
        EXPECT_EQ(cues.air_time, 0.0f);
        EXPECT_NEAR(cues.kick, c.kick, 1e-3f);
        EXPECT_NEAR(cues.speed, 108.0f, 1e-3f);
        // The kick fades by 1/70 a tick and the muffle clears after landing.
        hold(cues, CueFacts{}, 70, tune);
        EXPECT_EQ(cues.kick, 0.0f);
        EXPECT_EQ(cues.muffle, 0.0f);
    }
}

TEST(MusicCues, TheFlightsPeakFallsSlowlyAndTheHeightIsKept) {
    const client::audio::SoundTune tune;
    MusicCues cues;
    hold(cues, flying(8.0f), 10, tune);
    EXPECT_EQ(cues.peak, 8.0f);
    step_music_cues(cues, flying(2.0f), tune);
    EXPECT_NEAR(cues.peak, 8.0f - tune.music_height_fall * 0.005f, 1e-5f);
    EXPECT_EQ(cues.height, 2.0f);
    hold(cues, flying(2.0f), 400, tune);
    EXPECT_EQ(cues.peak, 2.0f) << "never below the height itself";
}

TEST(MusicCues, TheCountdownRisesAndTheGreenLightKicks) {
    const client::audio::SoundTune tune;
    struct Case {
        const char* what;
        CueFacts facts;
        float level;
    };
    const std::vector<Case> cases = {
        {"the run's own countdown at tick 120", {.in_countdown = true, .tick = 120}, 0.5f},
        {"a shown countdown 1 s from its end",
         {.in_countdown = true, .tick = 0, .counting_down = true, .countdown_left_s = 1.0},
         0.8f / 3.0f},
        {"at rate 2 the second counts double",
         {.in_countdown = true, .tick = 0, .counting_down = true, .rate = 2.0f, .countdown_left_s = 0.5},
         0.8f / 3.0f},
        {"long before the end of a shown countdown",
         {.in_countdown = true, .tick = 0, .counting_down = true, .countdown_left_s = 9.0},
         0.0f},
        {"a countdown already over is whole",
         {.in_countdown = true, .tick = 400, .counting_down = true, .countdown_left_s = -1.0},
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicCues cues;
        step_music_cues(cues, c.facts, tune);
        EXPECT_NEAR(cues.countdown, c.level, 1e-5f);
        EXPECT_EQ(cues.kick, 0.0f);
        step_music_cues(cues, CueFacts{}, tune);
        EXPECT_EQ(cues.countdown, 0.0f);
        EXPECT_NEAR(cues.kick, c.level > 0.0f ? tune.music_go_kick : 0.0f, 1e-6f) << "the green light";
        step_music_cues(cues, CueFacts{}, tune);
        EXPECT_LT(cues.kick, c.level > 0.0f ? tune.music_go_kick : 1e-6f) << "kicks only once";
    }
}

TEST(HeardAt, WholeWithinEightMetresGoneAtNinety) {
    struct Case {
        double distance;
        float gain;
    };
    for (const Case& c :
         {Case{0.0, 1.0f}, Case{8.0, 1.0f}, Case{50.0, static_cast<float>(std::pow(40.0 / 82.0, 1.5))},
          Case{90.0, 0.0f}, Case{400.0, 0.0f}}) {
        const glm::dvec3 listener{10.0, 2.0, -4.0};
        EXPECT_NEAR(heard_at(listener, listener + glm::dvec3{0.0, c.distance * 0.6, c.distance * 0.8}),
                    c.gain, 1e-5f)
            << c.distance;
    }
    EXPECT_NEAR(heard_at({}, {50.0, 0.0, 0.0}), 0.34f, 0.005f);
}

std::array<WheelInWater, 4> wheels_at(double x, std::array<bool, 4> wet) {
    std::array<WheelInWater, 4> wheels;
    for (std::size_t w = 0; w < 4; ++w)
        wheels[w] = {{x + static_cast<double>(w), 0.5, 2.0 * static_cast<double>(w)}, wet[w]};
    return wheels;
}

TEST(WaterRings, EachWheelDippingInRingsAndAWakeFollowsEveryTenthOfASecond) {
    WaterWatch watch;
    const std::array<bool, 4> all{true, true, true, true};
    EXPECT_TRUE(water_rings(watch, wheels_at(0.0, {}), 20.0f, 1.0).empty());

    const std::vector<WaterRing> splash = water_rings(watch, wheels_at(0.0, all), 40.0f, 1.005);
    ASSERT_EQ(splash.size(), 4u) << "four wheels into water in one tick";
    for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(splash[w].at, glm::dvec2(static_cast<double>(w), 2.0 * static_cast<double>(w)));
        EXPECT_EQ(splash[w].time, 1.005);
        EXPECT_EQ(splash[w].strength, 1.5f) << "fast splashes are capped";
    }

    // Staying in at speed: one ring where the wheels are, every 0.1 s.
    int wakes = 0;
    for (int t = 2; t <= 44; ++t) {
        const std::vector<WaterRing> rings = water_rings(watch, wheels_at(0.0, all), 15.0f, 1.0 + 0.005 * t);
        ASSERT_LE(rings.size(), 1u);
        if (rings.empty()) continue;
        ++wakes;
        EXPECT_EQ(rings[0].at, glm::dvec2(1.5, 3.0));
        EXPECT_EQ(rings[0].strength, 0.5f);
    }
    EXPECT_EQ(wakes, 2) << "0.215 s in the water after the splash";

    // One wheel out and back in rings for that wheel alone; a car barely
    // moving makes no wake.
    EXPECT_TRUE(water_rings(watch, wheels_at(0.0, {true, false, true, true}), 0.5f, 2.0).empty());
    const std::vector<WaterRing> back = water_rings(watch, wheels_at(0.0, all), 0.5f, 2.005);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].at, glm::dvec2(1.0, 2.0));
    EXPECT_EQ(back[0].strength, 0.3f) << "slow splashes still show";
    EXPECT_TRUE(water_rings(watch, wheels_at(0.0, all), 0.5f, 3.0).empty());
}

TEST(HeardCar, TheRecordTakesTheKnobsTheRunTheThrottleAndHowNearItIs) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    const game::race::RunState run = game::race::RunState::at_start(params, game::race::golden::test_loop());
    client::audio::SoundTune tune;
    tune.music_go_kick = 0.33f;
    client::audio::AudioParams heard;
    client::audio::AudioParams expected;
    expected.follow_run(run, params);
    follow_heard_car(heard, tune, run, params, 0.75f, 0.5f, 0.6f);
    EXPECT_EQ(heard.tune.music_go_kick, 0.33f);
    EXPECT_EQ(heard.rpm, expected.rpm);
    EXPECT_EQ(heard.throttle_input, 0.75f);
    EXPECT_FLOAT_EQ(heard.master, 0.3f);
    EXPECT_EQ(heard.car_near, 0.5f);
}

}  // namespace
}  // namespace client::session::frame
