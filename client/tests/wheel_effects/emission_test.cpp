// What a wheel, a ski, a tyre's coat and the car's body throw in a tick and
// the marks they lay, from runs set up by hand: one wheel on the ground, the
// car level and heading along +z.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "client/effects/wheel_effects/body_emission.hpp"
#include "client/effects/wheel_effects/emission.hpp"
#include "client/effects/wheel_effects/world.hpp"

namespace {

namespace we = client::effects::wheel_effects;
using K = game::track::SurfaceKind;
using game::sim::Fixed;
using game::sim::Vec3;

Fixed fx(double v) {
    return Fixed::from_f64(v);
}

Vec3 vec(double x, double y, double z) {
    return {fx(x), fx(y), fx(z)};
}

std::uint32_t made(const we::FxWorld& w, K kind, we::Stream s) {
    return w.stats.particles[static_cast<std::size_t>(kind)][static_cast<std::size_t>(s)];
}

std::uint32_t ski_made(const we::FxWorld& w, K kind, we::Stream s) {
    return w.stats.ski_particles[static_cast<std::size_t>(kind)][static_cast<std::size_t>(s)];
}

class WheelEmission : public ::testing::Test {
protected:
    void SetUp() override {
        qw = static_cast<float>(params.mass.to_f64()) * 9.81f * 0.25f;
        run.car.position = vec(0, 0.5, 0);
        // Wheel 0 stands; the others are in the air.
        stand(K::Asphalt, 0.0);
    }

    // Wheel 0 on `kind`, the car moving at `speed` along +z, the wheel rolling with it.
    void stand(K kind, double speed) {
        run.car.velocity = vec(0, 0, speed);
        game::sim::car::WheelState& w = run.car.wheels[0];
        w.in_contact = true;
        w.contact_point = vec(0.8, 0, 1.3);
        w.contact_normal = vec(0, 1, 0);
        w.surface = kind;
        w.load = fx(qw);
        w.grip_load = fx(qw);
        w.road_speed = fx(speed);
        w.omega = fx(speed / params.wheels[0].radius.to_f64());
        w.tire = {};
        w.slip_utilisation = fx(0.0);
        w.water_depth = fx(0.0);
    }

    // A hard sideways slide at the given speed.
    void skid(K kind, double speed) {
        stand(kind, speed);
        game::sim::car::WheelState& w = run.car.wheels[0];
        w.tire.alpha = fx(0.8);
        w.slip_utilisation = fx(1.0);
        run.car.velocity = vec(speed * std::sin(0.8), 0, speed * std::cos(0.8));
    }

    // One tick of wheel 0, then the car and its contact move on.
    void emit(we::FxWorld& w) {
        we::emit_wheel(w, run, params, 0, qw, tune);
        const Vec3 step = run.car.velocity * fx(we::tick_s);
        run.car.position = run.car.position + step;
        run.car.wheels[0].contact_point = run.car.wheels[0].contact_point + step;
    }

    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    game::race::RunState run;
    client::audio::SoundTune tune;
    float qw = 0;
};

TEST_F(WheelEmission, ASkidOnTarmacSmokesAndMarksButRaisesNoDust) {
    skid(K::Asphalt, 12.0);
    we::FxWorld w;
    w.wheels[0].grounded = true;
    for (int t = 0; t < 20; ++t) emit(w);
    EXPECT_GT(made(w, K::Asphalt, we::Stream::Smoke), 0u);
    EXPECT_EQ(made(w, K::Asphalt, we::Stream::Dust), 0u);
    EXPECT_EQ(made(w, K::Asphalt, we::Stream::Bits), 0u);
    EXPECT_TRUE(w.bits.empty());
    EXPECT_GT(w.stats.mark_metres[static_cast<std::size_t>(K::Asphalt)], 0.5f);
    ASSERT_TRUE(w.marks.lanes[0].surface);
    EXPECT_EQ(w.marks.lanes[0].colour, (we::Rgb{38, 38, 39}));
    // The smoke sinks slowly: its rise is the haze's settling.
    ASSERT_FALSE(w.puffs.empty());
    EXPECT_FLOAT_EQ(w.puffs.front().rise, -tune.haze_settle);

    // The same slide on skis smokes not at all.
    we::FxWorld skis;
    skis.skis[0] = true;
    skis.wheels[0].grounded = true;
    for (int t = 0; t < 20; ++t) emit(skis);
    EXPECT_EQ(made(skis, K::Asphalt, we::Stream::Smoke), 0u);
}

TEST_F(WheelEmission, TouchingDownHardThrowsTheLandingOnceEvenAtRest) {
    stand(K::Dirt, 0.0);
    run.car.wheels[0].load = fx(3.0 * qw);
    we::FxWorld w;
    emit(w);
    // B = 4 × (3 − 1.8) = 4.8: four of each now, 0.8 carried.
    EXPECT_EQ(made(w, K::Dirt, we::Stream::Dust), 4u);
    EXPECT_NEAR(w.wheels[0].carries[we::DustSlot], 0.8f, 1e-4f);
    EXPECT_NEAR(w.wheels[0].carries[we::BitsSlot], 0.8f, 1e-4f);
    EXPECT_TRUE(w.wheels[0].grounded);
    emit(w);
    EXPECT_EQ(made(w, K::Dirt, we::Stream::Dust), 4u);
    EXPECT_EQ(made(w, K::Dirt, we::Stream::Bits), 4u);
    // A wheel lifted off and set down again lands again.
    run.car.wheels[0].in_contact = false;
    emit(w);
    EXPECT_FALSE(w.wheels[0].grounded);
}

TEST_F(WheelEmission, RollingDustFadesInAboveTwoMetresASecond) {
    struct Case {
        double speed;
        bool carried;
    };
    for (const Case c : {Case{1.0, false}, Case{2.0, false}, Case{2.5, true}, Case{10.0, true}}) {
        stand(K::Dirt, c.speed);
        we::FxWorld w;
        w.wheels[0].grounded = true;
        emit(w);
        const bool any = w.wheels[0].carries[we::DustSlot] > 0.0f || made(w, K::Dirt, we::Stream::Dust) > 0;
        EXPECT_EQ(any, c.carried) << c.speed;
    }
}

TEST_F(WheelEmission, DeepWaterNeitherSpraysNorDusts) {
    // Deeper than twice the radius the wheel is under water.
    params.wheels[0].radius = fx(0.25);
    struct Case {
        double depth;
        bool sprays;
    };
    for (const Case c : {Case{0.6, false}, Case{0.2, true}}) {
        skid(K::Dirt, 12.0);
        run.car.wheels[0].water_depth = fx(c.depth);
        we::FxWorld w;
        w.wheels[0].grounded = true;
        for (int t = 0; t < 40; ++t) emit(w);
        const auto spray = w.stats.water[static_cast<std::size_t>(we::Stream::Splatter)];
        EXPECT_EQ(spray > 0, c.sprays) << c.depth;
        EXPECT_EQ(made(w, K::Dirt, we::Stream::Dust), 0u) << c.depth;
        EXPECT_EQ(made(w, K::Dirt, we::Stream::Bits), 0u) << c.depth;
        // No mark either, and the strip is ended.
        EXPECT_FALSE(w.marks.lanes[0].surface) << c.depth;
        if (c.sprays) {
            // The spray's ground is the water's surface.
            ASSERT_FALSE(w.puffs.empty());
            EXPECT_NEAR(w.puffs.back().ground.point.y, c.depth, 1e-5f);
        }
    }
}

TEST_F(WheelEmission, TheRoostRampsUpWithTheTreadSpeed) {
    // A wheel spinning in place on dirt: tread speed vt, the ground still.
    const double r = params.wheels[0].radius.to_f64();
    const auto roost_of = [&](client::audio::SoundTune knobs, double vt) {
        stand(K::Dirt, 0.0);
        run.car.wheels[0].omega = fx(vt / r);
        we::FxWorld w;
        w.wheels[0].grounded = true;
        we::emit_wheel(w, run, params, 0, qw, knobs);
        return w.wheels[0].carries[we::RoostPuffs];
    };
    // What the roost's puffs get at full strength, per m/s of tread.
    const auto full = [&](const client::audio::SoundTune& knobs, double vt) {
        const float v = static_cast<float>(vt);
        return (knobs.roost_spin * v + v) * knobs.roost_dirt * 0.005f * knobs.roost_puffs * 0.6f;
    };
    EXPECT_NEAR(roost_of(tune, tune.roost_from_ms), 0.0f, 1e-7f);
    EXPECT_EQ(roost_of(tune, tune.roost_from_ms - 0.5), 0.0f);
    EXPECT_GT(roost_of(tune, tune.roost_from_ms + 1.0), 0.0f);
    EXPECT_NEAR(roost_of(tune, tune.roost_full_ms), full(tune, tune.roost_full_ms), 1e-4f);

    // Crossed knobs: the ramp spans 0.1 m/s from the start.
    client::audio::SoundTune crossed = tune;
    crossed.roost_from_ms = 1.0f;
    crossed.roost_full_ms = 0.5f;
    EXPECT_NEAR(roost_of(crossed, 1.0), 0.0f, 1e-7f);
    EXPECT_NEAR(roost_of(crossed, 1.05), 0.5f * full(crossed, 1.05), 2e-4f);
    EXPECT_NEAR(roost_of(crossed, 1.1), full(crossed, 1.1), 2e-4f);

    // No roost on skis or in water.
    stand(K::Dirt, 0.0);
    run.car.wheels[0].omega = fx(10.0 / r);
    we::FxWorld skis;
    skis.skis[0] = true;
    emit(skis);
    EXPECT_EQ(skis.wheels[0].carries[we::RoostPuffs], 0.0f);
    EXPECT_EQ(skis.stats.tread[static_cast<std::size_t>(K::Dirt)], 0u);
}

TEST_F(WheelEmission, ASpinningWheelThrowsItsRoostBackwardsAndCountsIt) {
    stand(K::Mud, 0.0);
    run.car.wheels[0].omega = fx(25.0 / params.wheels[0].radius.to_f64());
    we::FxWorld w;
    w.wheels[0].grounded = true;
    for (int t = 0; t < 50; ++t) emit(w);
    const auto tread = w.stats.tread[static_cast<std::size_t>(K::Mud)];
    EXPECT_GT(tread, 20u);
    ASSERT_FALSE(w.bits.empty());
    // Turning forwards, the tread throws back and up.
    float back = 0;
    for (const we::Bit& b : w.bits) back += b.vel.z;
    EXPECT_LT(back / static_cast<float>(w.bits.size()), -1.0f);
    for (const we::Bit& b : w.bits) EXPECT_GE(b.pos.y, 0.0299f);
}

TEST_F(WheelEmission, TheCoatShedsOnlyWhatWasLostOfTheSameKind) {
    struct Case {
        K before, after;
        double from, to;
        bool skis;
        bool sheds;
    };
    for (const Case c :
         {Case{K::Mud, K::Mud, 0.5, 0.2, false, true}, Case{K::Dirt, K::Mud, 0.5, 0.2, false, false},
          Case{K::Mud, K::Mud, 0.2, 0.5, false, false}, Case{K::Mud, K::Mud, 0.5, 0.2, true, false}}) {
        stand(K::Asphalt, 8.0);
        run.car.wheels[0].in_contact = false;  // flung off in the air
        run.car.wheels[0].coat = {c.after, fx(c.to)};
        we::FxWorld w;
        w.skis[0] = c.skis;
        w.wheels[0].coat_seen = c.from;
        w.wheels[0].coat_kind = c.before;
        we::shed_coat(w, run, params, 0, tune);
        const auto coat = w.stats.coat[static_cast<std::size_t>(K::Mud)];
        EXPECT_EQ(coat > 0, c.sheds) << c.from << " " << c.to;
        // Whatever happened, the record now holds what the tyre carries.
        EXPECT_EQ(w.wheels[0].coat_kind, c.after);
        EXPECT_DOUBLE_EQ(w.wheels[0].coat_seen, fx(c.to).to_f64());
        // Particles flung in the air fall to a ground far below.
        for (const we::Bit& b : w.bits) EXPECT_LT(b.ground.point.y, -40.0f);
    }
}

TEST_F(WheelEmission, SkisSprayOnIceAndScratchAndSparkOnTarmac) {
    // Gliding straight at 20 m/s with the edge biting.
    const auto glide = [&](K kind) {
        stand(kind, 20.0);
        run.car.wheels[0].slip_utilisation = fx(0.9);
        run.car.velocity = vec(0.5, 0, 20.0);
        we::FxWorld w;
        w.skis[0] = true;
        w.wheels[0].grounded = true;
        for (int t = 0; t < 40; ++t) emit(w);
        return w;
    };
    const we::FxWorld ice = glide(K::Ice);
    EXPECT_GT(ski_made(ice, K::Ice, we::Stream::Bits), 0u);
    EXPECT_EQ(ice.glows[0].on, 0u);
    EXPECT_GT(ice.stats.ski_metres[static_cast<std::size_t>(K::Ice)], 3.0f);
    ASSERT_TRUE(ice.marks.lanes[0].surface);
    EXPECT_EQ(ice.marks.lanes[0].colour, we::mark_colour(we::profile(K::Ice, tune).mark_tint));

    const we::FxWorld tarmac = glide(K::Asphalt);
    EXPECT_GT(ski_made(tarmac, K::Asphalt, we::Stream::Sparks), 0u);
    EXPECT_FALSE(tarmac.sparks.empty());
    EXPECT_EQ(tarmac.glows[0].on, 1u);
    EXPECT_GE(tarmac.glows[0].strength, 0.5f);
    ASSERT_TRUE(tarmac.marks.lanes[0].surface);
    EXPECT_EQ(tarmac.marks.lanes[0].colour, (we::Rgb{159, 159, 162}));
    // Running along its length the scratch is its own width wide, nearly.
    ASSERT_TRUE(tarmac.marks.lanes[0].anchor);
    const float expected =
        0.5f * (0.022f * std::cos(std::atan(0.5f / 20.0f)) + 1.08f * std::sin(std::atan(0.5f / 20.0f)));
    EXPECT_NEAR(tarmac.marks.lanes[0].anchor->half_width, expected, 1e-4f);

    // Grass gives a ski nothing to raise.
    const we::FxWorld grass = glide(K::Grass);
    EXPECT_TRUE(grass.sparks.empty());
    EXPECT_EQ(ski_made(grass, K::Grass, we::Stream::Sparks), 0u);
}

TEST_F(WheelEmission, TheMarkEndsBelowACrawlAndRollsInFullByOneAndAHalf) {
    struct Case {
        double speed;
        bool laid;
        float opacity;
    };
    for (const Case c : {Case{0.29, false, 0}, Case{1.5, true, 0.35f}, Case{6.0, true, 0.35f}}) {
        stand(K::Dirt, c.speed);
        we::FxWorld w;
        w.wheels[0].grounded = true;
        emit(w);
        ASSERT_EQ(w.marks.lanes[0].surface.has_value(), c.laid) << c.speed;
        if (c.laid) {
            ASSERT_TRUE(w.marks.lanes[0].anchor);
            EXPECT_NEAR(w.marks.lanes[0].anchor->opacity, c.opacity, 1e-5f) << c.speed;
        }
    }
    // Rolling straight on tarmac lays nothing.
    stand(K::Asphalt, 10.0);
    we::FxWorld w;
    emit(w);
    EXPECT_FALSE(w.marks.lanes[0].surface);
}

TEST_F(WheelEmission, AWheelThatCannotMeetTheGroundThrowsNothingAndEndsItsStrips) {
    skid(K::Dirt, 12.0);
    struct Case {
        const char* what;
        std::function<void(game::sim::car::WheelState&)> spoil;
    };
    const Case cases[] = {
        {"light", [](auto& wh) { wh.load = fx(149.0); }},
        {"airborne", [](auto& wh) { wh.in_contact = false; }},
        {"no normal", [](auto& wh) { wh.contact_normal = vec(0, 0, 0); }},
        {"normal along the heading", [](auto& wh) { wh.contact_normal = vec(0, 0, 1); }},
    };
    for (const Case& c : cases) {
        we::FxWorld w;
        w.wheels[0].grounded = true;
        emit(w);
        ASSERT_TRUE(w.marks.lanes[0].surface) << c.what;
        const std::size_t puffs = w.puffs.size(), bits = w.bits.size();
        const std::uint64_t rng = w.rng;
        auto spoiled = run;
        c.spoil(spoiled.car.wheels[0]);
        we::emit_wheel(w, spoiled, params, 0, qw, tune);
        EXPECT_EQ(w.puffs.size(), puffs) << c.what;
        EXPECT_EQ(w.bits.size(), bits) << c.what;
        EXPECT_EQ(w.rng, rng) << c.what;
        EXPECT_FALSE(w.marks.lanes[0].surface) << c.what;
        EXPECT_FALSE(w.wheels[0].grounded) << c.what;
    }
}

// The body's scrape, wake, booster smoke and the pieces' exhausts.
class BodyEmission : public WheelEmission {
protected:
    void hit(double impulse, bool scraping, K kind, double slide) {
        run.car.impact = {};
        run.car.impact.impulse = fx(impulse);
        run.car.impact.scraping = scraping;
        run.car.impact.surface = kind;
        run.car.impact.point = vec(0, 0, 0);
        run.car.impact.normal = vec(0, -1, 0);  // points away from the car: turned
        run.car.velocity = vec(slide, 0, 0);
        run.car.angular_velocity = {};
    }
    void emit(we::FxWorld& w) { we::emit_body(w, run, params, tune); }
};

TEST_F(BodyEmission, AHitIsStrongFromTwoThousandAndAScrapeFromItsSlide) {
    struct Case {
        double impulse;
        bool scraping;
        double slide;
        float carry;  // scrape_carry after one tick from 0.5
        std::uint32_t sparks;
        bool glow;
    };
    const Case cases[] = {
        {1999.0, false, 0.0, 0.0f, 0, false},  // too soft: the carry is cleared
        {2000.0, false, 0.0, 0.5f, 0, false},  // runs with h = 0
        {2600.0, false, 0.0, 0.5f, 1, false},  // h = 1
        {0.0, true, 1.0, 0.5f, 0, false},      // s = 0 at 1 m/s
        {0.0, true, 6.0, 0.92f, 0, true},      // s = 0.03: 0.42 sparks a tick
    };
    for (const Case& c : cases) {
        hit(c.impulse, c.scraping, K::Asphalt, c.slide);
        we::FxWorld w;
        w.scrape_carry = 0.5f;
        emit(w);
        EXPECT_NEAR(w.scrape_carry, c.carry, 1e-5f) << c.impulse << " " << c.slide;
        EXPECT_EQ(w.sparks.size(), c.sparks) << c.impulse;
        EXPECT_EQ(w.glows[4].on == 1, c.glow) << c.slide;
        // The normal was turned to face the car.
        for (const we::Spark& s : w.sparks) EXPECT_EQ(s.ground.normal, glm::vec3(0, 1, 0));
    }
}

TEST_F(BodyEmission, GrassScrapesDustWithABitEachAndIceNothing) {
    hit(2000.0 + 600.0 * 10.0, true, K::Grass, 8.0);  // h = 10: 3 + 1.5 s puffs
    we::FxWorld grass;
    emit(grass);
    EXPECT_EQ(grass.puffs.size(), 3u);
    EXPECT_EQ(grass.bits.size(), grass.puffs.size());
    EXPECT_EQ(made(grass, K::Grass, we::Stream::Dust), 3u);
    hit(2000.0 + 600.0 * 10.0, true, K::Ice, 8.0);
    we::FxWorld ice;
    emit(ice);
    EXPECT_TRUE(ice.puffs.empty() && ice.bits.empty() && ice.sparks.empty());
    // In water the scrape is mist, counted as water.
    hit(2000.0 + 600.0 * 4.0, false, K::Asphalt, 0.0);
    run.car.body_water_depth = fx(0.1);
    we::FxWorld wet;
    emit(wet);
    EXPECT_EQ(wet.stats.water[static_cast<std::size_t>(we::Stream::Splatter)], 4u);
    EXPECT_TRUE(wet.sparks.empty());
}

TEST_F(BodyEmission, AWakeOnlyInShallowWaterAndAtSpeed) {
    struct Case {
        double depth, speed;
        bool wakes;
    };
    for (const Case c : {Case{0.81, 10.0, false}, Case{0.3, 0.9, false}, Case{0.0, 10.0, false},
                         Case{0.3, 10.0, true}, Case{0.8, 10.0, true}}) {
        run.car.impact = {};
        run.car.body_water_depth = fx(c.depth);
        run.car.velocity = vec(0, 0, c.speed);
        we::FxWorld w;
        w.wake_carry = 0.5f;
        for (int t = 0; t < 100; ++t) emit(w);
        EXPECT_EQ(!w.puffs.empty(), c.wakes) << c.depth << " " << c.speed;
        if (!c.wakes) {
            EXPECT_EQ(w.wake_carry, 0.0f);
            continue;
        }
        // The bow spray starts ahead of the car, on the water.
        const float reach = static_cast<float>(params.body_max().z.to_f64());
        for (const we::Puff& p : w.puffs) {
            EXPECT_NEAR(p.ground.point.z, reach, 1e-4f);
            EXPECT_LE(std::abs(p.ground.point.x),
                      static_cast<float>(params.body_half_size.x.to_f64()) + 1e-5f);
        }
    }
}

TEST_F(BodyEmission, TheBoosterSmokesFromBothMouthsBackwards) {
    run.car.impact = {};
    run.car.velocity = {};
    we::FxWorld w;
    for (int t = 0; t < 200; ++t) {
        w.booster_on = true;
        w.booster_throttle = 1.0f;
        emit(w);
    }
    // 55 puffs a second from each mouth.
    EXPECT_NEAR(static_cast<float>(w.puffs.size()), 110.0f, 2.0f);
    int left = 0;
    for (const we::Puff& p : w.puffs) {
        EXPECT_LT(p.vel.z, 0.0f);
        left += p.pos.x > 0.0f;
        // Over the ground of the first wheel that touches it.
        EXPECT_NEAR(p.ground.point.x, 0.8f, 1e-5f);
    }
    // The two mouths share one carry, so each gets about half.
    EXPECT_GT(left, 45);
    EXPECT_LT(left, 65);
    we::FxWorld off;
    emit(off);
    EXPECT_TRUE(off.puffs.empty());
}

TEST_F(BodyEmission, AnExhaustDithersItsRateWithoutACarry) {
    run.car.impact = {};
    we::FxWorld w;
    w.exhausts.push_back(
        {.pos = {0, 2, 0}, .dir = {0, 1, 0}, .length = 1.0f, .rate = 100.0f, .ground = {0, 0, 0}});
    std::size_t total = 0;
    for (int t = 0; t < 20000; ++t) {
        emit(w);
        ASSERT_LE(w.puffs.size(), 1u);
        total += w.puffs.size();
        for (const we::Puff& p : w.puffs) {
            EXPECT_GE(p.pos.y, 2.5f - 1e-4f);  // a small exhaust starts half way out
            EXPECT_EQ(p.ground.point, glm::vec3(0.0f));
        }
        w.puffs.clear();
    }
    EXPECT_NEAR(static_cast<double>(total), 10000.0, 250.0);
}

}  // namespace
