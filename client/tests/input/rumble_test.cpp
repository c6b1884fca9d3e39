// Rumble: the levels a run gives each motor, and the pass that makes,
// aims and feeds the force-feedback effects, on a recording fake.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/input/rumble.hpp"
#include "common/log.hpp"

namespace client::input {
namespace {

using game::race::Phase;
using game::race::RunState;
using game::race::ZoneState;

// Force feedback that records what it is asked and fails when told.
class FakeRumblePads final : public RumblePads {
public:
    std::vector<PadId> connected;
    bool make_fails = false;
    bool play_fails = false;
    int makes = 0;
    int aims = 0;
    std::vector<Effect> dropped;
    std::vector<std::pair<Effect, float>> gains;

    std::vector<PadId> pads() const override { return connected; }
    common::Result<Effect> make(std::span<const PadId>, Motor motor) override {
        ++makes;
        if (make_fails && motor == Motor::weak) return common::fail("the pad cannot play this effect");
        return motor == Motor::strong ? Effect{10} : Effect{11};
    }
    void drop(Effect effect) override { dropped.push_back(effect); }
    common::Result<void> play(Effect) override {
        if (play_fails) return common::fail("no service");
        return {};
    }
    common::Result<void> aim(Effect, std::span<const PadId>) override {
        ++aims;
        return {};
    }
    void gain(Effect effect, float g) override { gains.emplace_back(effect, g); }
};

struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                static_cast<Warnings*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~Warnings() { common::log::set_test_sink(nullptr, nullptr); }
};

TEST(RumblePass, MakesTheEffectsOnceAndFeedsTheGains) {
    FakeRumblePads pads;
    Rumble rumble;
    rumble.apply(0.01f, true, 0.7f, pads);
    EXPECT_EQ(pads.makes, 0);  // no pad that can shake yet

    pads.connected = {4};
    rumble.peaks = {1.0f, 0.0f};
    rumble.continuous = {0.5f, 0.25f};
    rumble.apply(0.01f, true, 0.7f, pads);
    EXPECT_EQ(pads.makes, 2);
    ASSERT_EQ(pads.gains.size(), 2u);
    // Limited to 1 before the vibration scales it.
    EXPECT_FLOAT_EQ(pads.gains[0].second, 0.7f);
    EXPECT_FLOAT_EQ(pads.gains[1].second, 0.25f * 0.7f);

    pads.connected = {4, 9};
    rumble.apply(0.01f, true, 0.7f, pads);
    EXPECT_EQ(pads.makes, 2);
    EXPECT_EQ(pads.aims, 2);  // both effects at the new pads
    rumble.apply(0.01f, true, 0.7f, pads);
    EXPECT_EQ(pads.aims, 2);
}

TEST(RumblePass, AFailureToMakeWarnsOnceAndIsNeverRetried) {
    Warnings warnings;
    FakeRumblePads pads;
    pads.connected = {1};
    pads.make_fails = true;
    Rumble rumble;
    for (int i = 0; i < 3; ++i) rumble.apply(0.01f, true, 0.7f, pads);
    pads.connected = {1, 2};
    rumble.apply(0.01f, true, 0.7f, pads);
    EXPECT_EQ(pads.makes, 2);
    EXPECT_EQ(pads.dropped, std::vector<RumblePads::Effect>{10});
    EXPECT_EQ(warnings.lines,
              std::vector<std::string>{"rumble unavailable: the pad cannot play this effect"});
    EXPECT_TRUE(pads.gains.empty());
}

TEST(RumblePass, GainsPulsesAndRest) {
    struct Case {
        const char* name;
        float vibration;
        bool playing;
        float peak;
        float dt;
        float strong_gain;
    };
    const std::vector<Case> cases{
        {"off", 0.0f, true, 1.0f, 0.01f, 0.0f},
        {"a pulse fades to 1/e in 0.12 s", 1.0f, true, 1.0f, 0.12f, std::exp(-1.0f)},
        {"out of play", 1.0f, false, 1.0f, 0.01f, 0.0f},
    };
    for (const Case& c : cases) {
        FakeRumblePads pads;
        pads.connected = {1};
        Rumble rumble;
        rumble.peaks[0] = c.peak;
        rumble.apply(0.0f, true, c.vibration, pads);  // the pulse is set
        rumble.apply(c.dt, c.playing, c.vibration, pads);
        ASSERT_EQ(pads.gains.size(), 4u) << c.name;
        EXPECT_NEAR(pads.gains[2].second, c.strong_gain, 1e-6f) << c.name;
        EXPECT_EQ(pads.gains[3].second, 0.0f) << c.name;
    }
}

// A run by hand, on flat nothing: the rumble reads only its bookkeeping.
RunState run_at(std::uint64_t tick, Phase phase) {
    RunState run;
    run.ticks = tick;
    run.phase = phase;
    run.zone_states = {ZoneState::Idle, ZoneState::Idle};
    run.passed = {false, false};
    return run;
}

std::vector<game::track::EffectZone> zones_of(std::vector<game::sim::EffectKind> kinds) {
    std::vector<game::track::EffectZone> zones(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) zones[i].kind = kinds[i];
    return zones;
}

TEST(RumbleFollow, EventsOfTheRunPulseTheirMotors) {
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    const client::audio::SoundTune tune;
    const auto zones = zones_of({game::sim::EffectKind::Turbo, game::sim::EffectKind::Spring2});
    Rumble rumble;

    RunState run = run_at(10, Phase::Countdown);
    run.car.drivetrain.gear = 1;
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_EQ(rumble.peaks, (std::array{0.0f, 0.0f}));  // no snapshot before: no gear tick

    run = run_at(11, Phase::Racing);
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_FLOAT_EQ(rumble.peaks[0], 0.35f);  // the start
    EXPECT_FLOAT_EQ(rumble.peaks[1], 0.12f);  // first gear back to neutral

    rumble.peaks = {0.0f, 0.0f};
    run.ticks = 12;
    run.zone_states = {ZoneState::Fired, ZoneState::Fired};
    run.passed = {true, false};
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_FLOAT_EQ(rumble.peaks[0], 1.0f);  // the larger of the two zones, not their sum
    EXPECT_FLOAT_EQ(rumble.peaks[1], 0.3f);  // a checkpoint

    rumble.peaks = {0.0f, 0.0f};
    run.ticks = 13;  // still in both zones: no new pulse
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_EQ(rumble.peaks, (std::array{0.0f, 0.0f}));

    run.ticks = 14;
    run.phase = Phase::Finished;
    rumble.continuous = {0.4f, 0.4f};
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_FLOAT_EQ(rumble.peaks[0], 0.6f);
    EXPECT_EQ(rumble.continuous, (std::array{0.0f, 0.0f}));

    // A repeated tick starts afresh but keeps the pulses asked for.
    rumble.continuous = {0.4f, 0.4f};
    rumble.follow(run, 1, params, tune, zones);
    EXPECT_EQ(rumble.continuous, (std::array{0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(rumble.peaks[0], 0.6f);

    rumble.rest();
    EXPECT_FALSE(rumble.last.has_value());
    EXPECT_EQ(rumble.peaks, (std::array{0.0f, 0.0f}));
}

TEST(RumbleFollow, TurboTerms) {
    struct Case {
        double force;
        std::uint32_t left;
        std::uint32_t total;
        float expected;
    };
    const std::vector<Case> cases{
        {24.75, 0, 400, 0.0f},
        {24.75, 200, 400, 0.35f * 0.25f},
        {49.5, 0xFFFFFFFFu, 0, 0.55f},
        {24.75, 200, 0, 0.35f * 0.25f},  // no duration counts as 400 ticks
    };
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    for (const Case& c : cases) {
        Rumble rumble;
        RunState run = run_at(1, Phase::Racing);
        rumble.follow(run, 3, params, {}, {});
        run.ticks = 2;
        run.effects.turbo_force = game::sim::Fixed(c.force);
        run.effects.turbo_left = c.left;
        run.effects.turbo_total = c.total;
        rumble.follow(run, 3, params, {}, {});
        EXPECT_NEAR(rumble.continuous[0], c.expected, 1e-6f) << c.force << " " << c.left;
    }
}

}  // namespace
}  // namespace client::input
