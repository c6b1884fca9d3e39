// Launch-pad lamps and the smoke of pads and turrets, from features set up
// by hand: one thruster on a timer of its own, one pool with a turret.

#include <gtest/gtest.h>

#include <limits>

#include "client/effects/piece_tells/pad_lamps.hpp"
#include "client/effects/piece_tells/piece_smoke.hpp"

namespace {

namespace pt = client::effects::piece_tells;
namespace gf = game::sim::features;
using C = pt::LampColour;

// A pad's thruster fired by timer 0 every `period` ticks, burning `burn` ticks.
struct Pad {
    gf::Features features;
    gf::FeaturesRun run;

    explicit Pad(std::uint64_t period, std::uint64_t burn = 200) {
        gf::TimerSpec timer;
        timer.every = period;
        timer.delay = 100;
        features.timers.push_back(timer);
        gf::ThrusterSpec thruster;
        thruster.burn = burn;
        thruster.timer = 0;
        features.thrusters.push_back(thruster);
        run.timers.resize(1);
        run.thrusters.resize(1);
    }
    void fired_at(std::uint64_t tick) {
        run.timers[0].fired = true;
        run.timers[0].last = tick;
        run.thrusters[0].started = true;
        run.thrusters[0].start = tick;
    }
};

TEST(PadLamps, TheStepsCountTheLastOfThePeriodDown) {
    Pad pad(800);  // 4 s
    pad.fired_at(1000);
    struct Case {
        std::uint64_t tick;
        pt::PadLamps lamps;
    };
    const Case cases[] = {
        {1200, {3, C::Red}},    // 1 s after: 3 s to go
        {1660, {1, C::Green}},  // 0.7 s before
        {1300, {3, C::Red}},    // 2.5 s before
        {1400, {2, C::Amber}},  // 2 s before: two whole seconds, two steps
        {1500, {2, C::Amber}},  // 1.5 s before
        {1050, {4, C::Green}},  // just fired
        {1800, {1, C::Green}},  // due now: 0 becomes 1 step
    };
    for (const Case& c : cases) {
        const auto cycle = pt::pad_cycle(0, pad.features, pad.run, c.tick);
        ASSERT_TRUE(cycle) << c.tick;
        EXPECT_EQ(pt::pad_lamps(cycle), c.lamps) << c.tick;
    }
    const auto cycle = pt::pad_cycle(0, pad.features, pad.run, 1200);
    EXPECT_FLOAT_EQ(cycle->until, 3.0f);
    EXPECT_FLOAT_EQ(cycle->since, 1.0f);
    EXPECT_FLOAT_EQ(cycle->period, 4.0f);
    // A clock behind the last firing counts as no time since it.
    EXPECT_FLOAT_EQ(pt::pad_cycle(0, pad.features, pad.run, 900)->since, 0.0f);
    EXPECT_EQ(static_cast<int>(C::Dark), 3);
}

TEST(PadLamps, APadNeverArmedIsDarkAndOneArmedCountsFromItsDelay) {
    Pad pad(800);
    EXPECT_FALSE(pt::pad_cycle(0, pad.features, pad.run, 100));
    EXPECT_EQ(pt::pad_lamps(std::nullopt), (pt::PadLamps{0, C::Dark}));

    pad.run.timers[0].started = true;
    pad.run.timers[0].start = 50;
    const auto armed = pt::pad_cycle(0, pad.features, pad.run, 100);
    ASSERT_TRUE(armed);
    EXPECT_FLOAT_EQ(armed->until, 0.25f);  // armed at 50 with a delay of 100
    EXPECT_EQ(armed->since, std::numeric_limits<float>::max());

    Pad fixed(800);
    fixed.features.timers[0].at = 400;
    EXPECT_FLOAT_EQ(pt::pad_cycle(0, fixed.features, fixed.run, 100)->until, 2.0f);

    // A timer that fires once, a thruster without a timer, and one that is not there.
    Pad once(800);
    once.features.timers[0].every.reset();
    EXPECT_FALSE(pt::pad_cycle(0, once.features, once.run, 100));
    once.features.thrusters[0].timer.reset();
    EXPECT_FALSE(pt::pad_cycle(0, once.features, once.run, 100));
    EXPECT_FALSE(pt::pad_cycle(5, once.features, once.run, 100));
}

TEST(PadLamps, AFlipperLampBurnsRedForItsThrustersBurn) {
    Pad flipper(800, 60);
    EXPECT_EQ(pt::flipper_colour(0, flipper.features, flipper.run, 10), C::Dark);
    flipper.fired_at(100);
    EXPECT_EQ(pt::flipper_colour(0, flipper.features, flipper.run, 99), C::Dark);
    EXPECT_EQ(pt::flipper_colour(0, flipper.features, flipper.run, 100), C::Red);
    EXPECT_EQ(pt::flipper_colour(0, flipper.features, flipper.run, 159), C::Red);
    EXPECT_EQ(pt::flipper_colour(0, flipper.features, flipper.run, 160), C::Dark);
}

TEST(PieceSmoke, APadSmouldersBeforeItFiresAndRoarsWhileItBurns) {
    Pad pad(800, 200);  // a 1 s burn
    pad.fired_at(1000);
    struct Case {
        std::uint64_t tick;
        std::optional<pt::Stream> stream;
    };
    const Case cases[] = {
        {1040, pt::Stream{7.5f, 260.0f}},  // 0.2 s into the burn
        {1135, pt::Stream{4.35f, 35.0f}},  // 0.675 s: half way down
        {1300, std::nullopt},              // burnt out, 2.5 s to go
        {1700, pt::Stream{0.675f, 9.0f}},  // 0.5 s before the next
        {1599, std::nullopt},              // just over 1 s before
    };
    for (const Case& c : cases) {
        const auto stream = pt::pad_stream(0, pad.features, pad.run, c.tick);
        ASSERT_EQ(stream.has_value(), c.stream.has_value()) << c.tick;
        if (!stream) continue;
        EXPECT_NEAR(stream->length, c.stream->length, 1e-4f) << c.tick;
        EXPECT_NEAR(stream->rate, c.stream->rate, 1e-3f) << c.tick;
    }

    // The two streams leave the mouths of a pad turned a quarter about y.
    const pt::PadMouths mouths = pt::pad_mouths({1.5f, 0.25f, 2.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(mouths.axis, glm::vec3(0.0f, -1.0f, 0.0f));
    const glm::vec3 expected[2] = {{2.05f, 0.63f, -2.35f}, {-2.05f, 0.63f, -2.35f}};
    for (int m = 0; m < 2; ++m)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(mouths.mouths[m][a], expected[m][a], 1e-6f);
    const glm::quat turn = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));
    std::vector<client::effects::wheel_effects::Exhaust> out;
    pt::pad_exhausts(mouths, {10, 1, 0}, turn * 2.0f, {0.675f, 9.0f}, out);
    ASSERT_EQ(out.size(), 2u);
    const glm::vec3 first = glm::vec3(10, 1, 0) + turn * mouths.mouths[0];
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(out[0].pos[a], first[a], 1e-5f);
    EXPECT_NEAR(out[1].pos.x, 10.0f - 2.35f, 1e-5f);
    EXPECT_NEAR(out[0].dir.y, -1.0f, 1e-6f);
    EXPECT_NEAR(out[0].ground.y, 0.85f, 1e-6f);
    EXPECT_FALSE(out[0].big);
    EXPECT_FLOAT_EQ(out[1].rate, 9.0f);
}

TEST(PieceSmoke, ATurretBelchesForHalfASecondAlongTheAimOfItsShot) {
    gf::PoolSpec pool;
    pool.position = {game::sim::Fixed::from_f64(0.0), game::sim::Fixed::from_f64(3.0),
                     game::sim::Fixed::from_f64(0.0)};
    gf::PoolRun run;
    run.aim = {game::sim::Fixed::from_f64(2.0), game::sim::Fixed::from_f64(0.0),
               game::sim::Fixed::from_f64(0.0)};
    std::optional<pt::ShotAim> last;
    EXPECT_FALSE(pt::turret_exhaust(last, pool, run, 4.0f, 500));  // nothing shot yet
    run.last_shot = 500;
    EXPECT_FALSE(pt::turret_exhaust(last, pool, run, 4.0f, 499));
    int ticks = 0;
    for (std::uint64_t t = 500; t < 700; ++t) {
        const auto e = pt::turret_exhaust(last, pool, run, 4.0f, t);
        if (!e) continue;
        ++ticks;
        EXPECT_LE(t, 599u);
        EXPECT_TRUE(e->big);
        EXPECT_EQ(e->pos, glm::vec3(4.0f, 3.0f, 0.0f));
        EXPECT_EQ(e->ground, glm::vec3(4.0f, -2.0f, 0.0f));
        EXPECT_FLOAT_EQ(e->length, 3.0f);
        if (t == 550) {
            EXPECT_FLOAT_EQ(e->rate, 225.0f);
        }
        // The turret swings away: the smoke keeps the shot's aim.
        run.aim = {game::sim::Fixed::from_f64(0.0), game::sim::Fixed::from_f64(0.0),
                   game::sim::Fixed::from_f64(1.0)};
    }
    EXPECT_EQ(ticks, 100);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->tick, 500u);
    EXPECT_EQ(last->direction, glm::vec3(1, 0, 0));
    // A new shot takes the aim of its own moment; an aim of no length fires along z.
    run.last_shot = 900;
    run.aim = {};
    const auto e = pt::turret_exhaust(last, pool, run, 4.0f, 900);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->dir, glm::vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(e->rate, 900.0f);
}

}  // namespace
