// The audio parameters taken from a run: engine speed, crashes, landings
// after time in the air, and the nearness rule.

#include <gtest/gtest.h>

#include "client/audio/params.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"

namespace client::audio {
namespace {

using game::sim::Fixed;
using game::sim::Vec3;

struct Drive {
    game::sim::car::CarParams car = game::sim::car::CarParams::gt_v10();
    game::race::RunState run;
    AudioParams params;

    Drive() {
        for (auto& w : run.car.wheels) {
            w.contact_normal = Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
            w.travel = Fixed(0.05);
        }
        on_ground(true);
    }
    void on_ground(bool down) {
        for (auto& w : run.car.wheels) w.in_contact = down;
    }
};

TEST(AudioParams, EngineSpeedAndCrashStrengthByTable) {
    Drive d;
    d.run.car.engine.omega = Fixed(100.0);
    d.params.follow_run(d.run, d.car);
    EXPECT_NEAR(d.params.rpm, 954.9297f, 1e-3f);
    EXPECT_EQ(d.params.idle_rpm, static_cast<float>(d.car.engine.idle_rpm.to_f64()));

    struct Row {
        double impulse;
        float before, after;
    };
    for (const Row row :
         {Row{2000, 0.3f, 0.3f}, Row{30000, 0.0f, 1.0f}, Row{10000, 0.0f, 0.5f}, Row{0, 0.2f, 0.2f}}) {
        d.params.impact = row.before;
        d.run.car.impact.impulse = Fixed(row.impulse);
        d.params.follow_run(d.run, d.car);
        EXPECT_FLOAT_EQ(d.params.impact, row.after) << row.impulse;
    }
}

TEST(AudioParams, LandingNeedsFourCallsInTheAir) {
    for (const int air_calls : {3, 4, 9}) {
        Drive d;
        d.run.car.velocity = Vec3{Fixed(0.0), Fixed(-5.0), Fixed(0.0)};
        d.params.follow_run(d.run, d.car);  // primes the history on the ground
        d.on_ground(false);
        for (int i = 0; i < air_calls; ++i) d.params.follow_run(d.run, d.car);
        EXPECT_TRUE(d.params.airborne);
        d.on_ground(true);
        d.params.follow_run(d.run, d.car);
        if (air_calls < 4) {
            EXPECT_EQ(d.params.landing, 0.0f) << air_calls;
        } else {
            EXPECT_NEAR(d.params.landing, (5.0f - 0.3f) / 9.7f, 1e-5f) << air_calls;
            EXPECT_EQ(d.params.landing_sing, d.params.tune.surface_sing[0]);
        }
        // Back on the ground, the next call lands nothing new.
        d.params.landing = 0;
        d.params.follow_run(d.run, d.car);
        EXPECT_EQ(d.params.landing, 0.0f);
    }
}

TEST(AudioParams, NearnessAndFinish) {
    EXPECT_EQ(nearness(3.0), 1.0f);
    EXPECT_EQ(nearness(8.0), 1.0f);
    EXPECT_NEAR(nearness(49.0), std::pow(0.5, 1.5), 1e-6);
    EXPECT_EQ(nearness(90.0), 0.0f);
    EXPECT_EQ(nearness(500.0), 0.0f);

    Drive d;
    d.run.phase = game::race::Phase::Finished;
    d.params.follow_run(d.run, d.car);
    EXPECT_TRUE(d.params.finished);
    const AudioParams stock;
    EXPECT_EQ(stock.master, 0.7f);
    EXPECT_EQ(stock.car_level, 0.8f);
    EXPECT_TRUE(stock.clutch_locked);
}

}  // namespace
}  // namespace client::audio
