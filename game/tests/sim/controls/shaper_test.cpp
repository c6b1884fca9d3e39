#include "game/sim/controls/shaper.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/tests/sim/panic_text.hpp"

namespace {

using game::race::Phase;
using game::sim::Controls;
using game::sim::Effects;
using game::sim::Fixed;
using game::sim::Vec3;
using game::sim::car::CarParams;
using game::sim::car::CarState;
using game::sim::controls::DrivenRun;
using game::sim::controls::RawInput;
using game::sim::controls::Shaped;
using game::sim::controls::Shaper;
using game::sim::controls::ShaperSettings;
using game::sim::controls::SteeringDevice;
using game::sim::testing::panic_text;

constexpr double idle_speed = 2300.0 * 0.10471975511965977;  // rad/s of the stock engine

// One driven car, standing still in neutral while racing, shaped tick by tick.
struct ShaperDrive {
    CarParams params = CarParams::gt_v10();
    CarState car{};
    Effects effects{};
    Phase phase = Phase::Racing;
    ShaperSettings settings{.handbrake_strength = 1.0f};
    Shaper shaper{};
    Shaped last{};

    ShaperDrive() { car.engine.omega = Fixed(idle_speed); }

    Controls tick(const RawInput& raw) {
        Controls out;
        last = shaper.sample(out, settings, params, DrivenRun{car, phase, effects}, raw);
        return out;
    }

    // The steering of each of `ticks` ticks with the same input.
    std::vector<float> steering(const RawInput& raw, int ticks) {
        std::vector<float> out;
        for (int i = 0; i < ticks; ++i) out.push_back(tick(raw).steer);
        return out;
    }
};

TEST(ShaperSteering, KeysWindUpToTheirCapAndReturnToTheCentre) {
    const struct {
        const char* what;
        RawInput raw;
        std::vector<float> steer;
    } cases[] = {
        // 0.005 / max(0, 0.01) = 0.5 a tick: full lock in two ticks.
        {"right", RawInput{.steer_right = true}, {0.5f, 1.0f, 1.0f}},
        {"left", RawInput{.steer_left = true}, {-0.5f, -1.0f, -1.0f}},
        {"capped", RawInput{.steer_cap = 0.7f, .steer_right = true}, {0.5f, 0.7f, 0.7f}},
        {"both keys", RawInput{.steer_left = true, .steer_right = true}, {0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaperDrive drive;
        EXPECT_EQ(drive.steering(c.raw, static_cast<int>(c.steer.size())), c.steer);
    }

    // Released (or both held) it returns at the return rate, never past 0.
    ShaperDrive drive;
    drive.settings.steer_wind_up_secs = 0.02f;  // 0.25 a tick
    drive.settings.steer_return_secs = 0.05f;   // 0.1 a tick
    drive.steering(RawInput{.steer_left = true}, 4);
    EXPECT_FLOAT_EQ(drive.tick(RawInput{.steer_left = true, .steer_right = true}).steer, -0.9f);
    const auto back = drive.steering(RawInput{}, 10);
    EXPECT_FLOAT_EQ(back[0], -0.8f);
    EXPECT_EQ(back[9], 0.0f);
}

TEST(ShaperSteering, AStickIsCurvedAndFollowedAndAWheelIsTakenAsItIs) {
    const struct {
        const char* what;
        float stick_linear;
        float stick_steer_secs;
        RawInput raw;
        std::vector<float> steer;
    } cases[] = {
        {"cubic stick at once",
         0.0f,
         0.0f,
         RawInput{.steer = 0.5f, .device = SteeringDevice::Stick},
         {0.125f}},
        {"linear stick", 1.0f, 0.0f, RawInput{.steer = -0.5f, .device = SteeringDevice::Stick}, {-0.5f}},
        {"half and half", 0.5f, 0.0f, RawInput{.steer = 0.5f, .device = SteeringDevice::Stick}, {0.3125f}},
        {"clamped stick", 1.0f, 0.0f, RawInput{.steer = 3.0f, .device = SteeringDevice::Stick}, {1.0f}},
        // 0.005 / 0.0125 = 0.4 a tick towards the curved value.
        {"followed stick",
         1.0f,
         0.0125f,
         RawInput{.steer = 1.0f, .device = SteeringDevice::Stick},
         {0.4f, 0.8f, 1.0f}},
        {"wheel", 0.0f, 0.0125f, RawInput{.steer = 0.5f, .device = SteeringDevice::Wheel}, {0.5f}},
        {"a stick beats the keys",
         1.0f,
         0.0f,
         RawInput{.steer = -0.25f, .device = SteeringDevice::Stick, .steer_right = true},
         {-0.25f}},
        {"a centred stick leaves the keys",
         1.0f,
         0.0f,
         RawInput{.steer = 0.0f, .device = SteeringDevice::Stick, .steer_right = true},
         {0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaperDrive drive;
        drive.settings.stick_linear = c.stick_linear;
        drive.settings.stick_steer_secs = c.stick_steer_secs;
        const auto steer = drive.steering(c.raw, static_cast<int>(c.steer.size()));
        for (std::size_t i = 0; i < steer.size(); ++i) EXPECT_FLOAT_EQ(steer[i], c.steer[i]) << "tick " << i;
    }

    // Without a device the stick value winds back at the stick's rate.
    ShaperDrive drive;
    drive.settings.stick_steer_secs = 0.0125f;
    drive.settings.stick_linear = 1.0f;
    drive.steering(RawInput{.steer = 1.0f, .device = SteeringDevice::Stick}, 3);
    EXPECT_FLOAT_EQ(drive.tick(RawInput{}).steer, 0.6f);
}

TEST(ShaperSteering, EasesOffWithSpeedOverTheGround) {
    const struct {
        const char* what;
        SteeringDevice device;
        double forward, belt, load_share;
        float steer;
    } cases[] = {
        {"standing", SteeringDevice::None, 0.0, 0.0, 0.0, 1.0f},
        // V = 10 / 1 / 10 = 1: half of what the top-speed share leaves.
        {"at the half speed", SteeringDevice::None, 10.0, 0.0, 0.0, 0.5f},
        {"backwards alike", SteeringDevice::None, -10.0, 0.0, 0.0, 0.5f},
        // Riding a belt at the car's speed is standing still.
        {"on a belt", SteeringDevice::None, 10.0, 10.0, 0.0, 1.0f},
        // Tyres pressed 2.5 times the weight: V = 10 / √2 / 10.
        {"pressed down", SteeringDevice::None, 10.0, 0.0, 2.5, 1.0f - 1.0f / 3.0f},
        {"a wheel has its own setting", SteeringDevice::Wheel, 10.0, 0.0, 0.0, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaperDrive drive;
        drive.settings.speed_steer = 1.0f;
        drive.settings.wheel_speed_steer = 0.5f;
        drive.settings.half_steer_speed = 10.0f;
        drive.car.velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(c.forward)};
        const double weight = 950.0 * 9.81;
        for (auto& wheel : drive.car.wheels) {
            wheel.ground_velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(c.belt)};
            wheel.grip_load = Fixed(weight * c.load_share / 4.0);
        }
        const RawInput raw = c.device == SteeringDevice::Wheel ? RawInput{.steer = 1.0f, .device = c.device}
                                                               : RawInput{.steer_right = true};
        drive.steering(raw, 2);
        EXPECT_NEAR(drive.tick(raw).steer, c.steer, 1e-6f);
    }

    ShaperDrive weightless;
    weightless.params.mass = Fixed(0.0);
    EXPECT_EQ(panic_text([&] { weightless.tick(RawInput{}); }), "division by zero: 0.0000 / 0");
}

TEST(ShaperPedals, KeysRampAnalogPedalsWinWhenFurtherAndTheCapLimitsTheThrottle) {
    ShaperDrive drive;
    drive.settings.pedal_ramp = 0.02f;  // 0.25 a tick
    const RawInput both{.throttle_key = true, .brake_key = true};
    EXPECT_FLOAT_EQ(drive.tick(both).throttle, 0.25f);
    EXPECT_FLOAT_EQ(drive.tick(both).brake, 0.5f);
    EXPECT_FLOAT_EQ(drive.tick(RawInput{.brake_key = true}).throttle, 0.25f);

    const RawInput analog{
        .throttle = 0.9f, .brake = 0.1f, .device = SteeringDevice::Stick, .brake_key = true};
    const Controls pedals = drive.tick(analog);
    EXPECT_FLOAT_EQ(pedals.throttle, 0.9f);  // the pedal is further down than the fading key
    EXPECT_FLOAT_EQ(pedals.brake, 1.0f);     // the key is further than the pedal

    // Analog values count only with a device.
    ShaperDrive keyboard;
    EXPECT_EQ(keyboard.tick(RawInput{.throttle = 0.9f}).throttle, 0.0f);
    EXPECT_FLOAT_EQ(keyboard.tick(RawInput{.throttle_cap = 0.6f, .throttle_key = true}).throttle, 0.6f);
    EXPECT_FLOAT_EQ(keyboard.tick(RawInput{.throttle_cap = 3.0f, .throttle_key = true}).throttle, 1.0f);
}

TEST(ShaperHandbrake, ButtonHalfButtonAndStrength) {
    const struct {
        RawInput raw;
        float half, strength, handbrake;
    } cases[] = {
        {RawInput{}, 0.4f, 1.0f, 0.0f},
        {RawInput{.handbrake = true}, 0.4f, 1.0f, 1.0f},
        {RawInput{.half_handbrake = true}, 0.4f, 1.0f, 0.4f},
        {RawInput{.handbrake = true, .half_handbrake = true}, 0.4f, 0.5f, 0.5f},
        {RawInput{.half_handbrake = true}, 0.4f, 0.5f, 0.2f},
        {RawInput{.half_handbrake = true}, 1.7f, 2.0f, 1.0f},
        {RawInput{.handbrake = true}, 0.4f, -1.0f, 0.0f},
        // An analog lever pulls at least as far as it reads, only with a device.
        {RawInput{.analog_handbrake = 0.3f, .device = SteeringDevice::Stick}, 0.4f, 1.0f, 0.3f},
        {RawInput{.analog_handbrake = 0.3f}, 0.4f, 1.0f, 0.0f},
        {RawInput{.analog_handbrake = 0.3f, .device = SteeringDevice::Wheel, .half_handbrake = true}, 0.4f,
         1.0f, 0.4f},
        {RawInput{.analog_handbrake = 0.7f, .device = SteeringDevice::Wheel, .half_handbrake = true}, 0.4f,
         1.0f, 0.7f},
        {RawInput{.analog_handbrake = 0.7f, .device = SteeringDevice::Stick}, 0.4f, 0.5f, 0.35f},
        {RawInput{.analog_handbrake = 1.5f, .device = SteeringDevice::Stick}, 0.4f, 1.0f, 1.0f},
        {RawInput{.analog_handbrake = std::nanf(""), .device = SteeringDevice::Stick}, 0.4f, 1.0f, 0.0f},
        {RawInput{.analog_handbrake = std::nanf(""), .device = SteeringDevice::Stick, .handbrake = true},
         0.4f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        ShaperDrive drive;
        drive.settings.half_handbrake = c.half;
        drive.settings.handbrake_strength = c.strength;
        const Controls out = drive.tick(c.raw);
        EXPECT_FLOAT_EQ(out.handbrake, c.handbrake);
        EXPECT_EQ(drive.last.handbrake, out.handbrake);
    }
}

TEST(ShaperHandbrake, ALeverAtRestShapesBitForBitAsNoLever) {
    // Replays and wire inputs keep only the shaped value, so a lever at rest
    // must leave every pull exactly as the buttons alone give it, even the
    // odd settings (no number, out of range).
    const float halves[] = {0.4f, 1.7f, -0.0f, std::nanf("")};
    const float strengths[] = {1.0f, 0.5f, -1.0f, std::nanf("")};
    for (const bool full : {false, true})
        for (const bool half : {false, true})
            for (const float h : halves)
                for (const float strength : strengths) {
                    ShaperDrive buttons;
                    ShaperDrive lever;
                    for (ShaperDrive* d : {&buttons, &lever}) {
                        d->settings.half_handbrake = h;
                        d->settings.handbrake_strength = strength;
                    }
                    const float alone =
                        buttons.tick(RawInput{.handbrake = full, .half_handbrake = half}).handbrake;
                    const float rested = lever
                                             .tick(RawInput{.analog_handbrake = 0.0f,
                                                            .device = SteeringDevice::Wheel,
                                                            .handbrake = full,
                                                            .half_handbrake = half})
                                             .handbrake;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(rested), std::bit_cast<std::uint32_t>(alone))
                        << full << half << h << strength;
                }
}

TEST(ShaperClutch, TheDriverBeforeTheAidAndTheAidByThePhaseAndGear) {
    const RawInput throttle{.throttle_key = true};
    const struct {
        const char* what;
        bool auto_clutch;
        Phase phase;
        std::int8_t gear;
        double shift_timer;
        RawInput raw;
        float clutch;
        bool armed;
    } cases[] = {
        {"button", false, Phase::Racing, 1, 0.0, RawInput{.clutch_key = true}, 1.0f, false},
        {"pedal", true, Phase::Racing, 1, 0.0, RawInput{.clutch = 0.3f, .device = SteeringDevice::Wheel},
         0.3f, false},
        {"pedal hardly pressed", false, Phase::Racing, 1, 0.0,
         RawInput{.clutch = 0.02f, .device = SteeringDevice::Wheel}, 0.0f, false},
        {"no aid", false, Phase::Countdown, 0, 0.0, throttle, 0.0f, false},
        {"countdown", true, Phase::Countdown, 1, 0.0, RawInput{}, 1.0f, true},
        {"neutral", true, Phase::Racing, 0, 0.0, throttle, 1.0f, false},
        {"shifting", true, Phase::Racing, 1, 0.05, throttle, 0.0f, false},
        {"off the throttle", true, Phase::Racing, 1, 0.0, RawInput{}, 0.0f, false},
        {"no launch gear", true, Phase::Racing, 3, 0.0, throttle, 0.0f, false},
        // Wheels still, engine at idle: the clutch stays down so the engine
        // can rev to its launch speed.
        {"launch", true, Phase::Racing, 1, 0.0, throttle, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaperDrive drive;
        drive.settings.auto_clutch = c.auto_clutch;
        drive.phase = c.phase;
        drive.car.drivetrain.gear = c.gear;
        drive.car.drivetrain.shift_timer = Fixed(c.shift_timer);
        const Controls out = drive.tick(c.raw);
        EXPECT_NEAR(out.clutch, c.clutch, std::ldexp(1.0f, -20));
        EXPECT_EQ(drive.last.clutch, out.clutch);
        EXPECT_EQ(drive.shaper.launch, c.armed);
    }
}

TEST(ShaperClutch, TheLaunchAidSlipsTheClutchOnACopyOfTheEngine) {
    ShaperDrive drive;
    drive.settings.auto_clutch = true;
    drive.car.drivetrain.gear = 1;
    const RawInput throttle{.throttle_key = true};
    const double aim = 12950.0 * 0.10471975511965977;  // the stock peak, wheels still

    // Past its aim the engine is held back by a closing clutch: the further
    // past, the firmer.
    std::vector<float> clutch;
    for (const double over : {10.0, 40.0, 80.0}) {
        drive.car.engine.omega = Fixed(aim + over);
        drive.car.engine.limiter_active = true;
        drive.car.engine.effective_throttle = Fixed(0.25);
        const auto engine_before = drive.car.engine;
        clutch.push_back(drive.tick(throttle).clutch);
        EXPECT_EQ(drive.car.engine, engine_before) << "the prediction must leave the live engine alone";
        EXPECT_TRUE(drive.shaper.launch);
    }
    EXPECT_GT(clutch[0], clutch[1]);
    EXPECT_GT(clutch[1], clutch[2]);
    EXPECT_GT(clutch[2], 0.0f);

    // Overdrive makes the engine stronger while racing, so the clutch bites
    // harder; in the countdown the clutch is simply down.
    drive.car.engine.omega = Fixed(aim + 40.0);
    drive.effects.overdrive_left = 100;
    EXPECT_LT(drive.tick(throttle).clutch, clutch[1]);

    // Once the wheels have caught up with the engine the aid lets go.
    for (auto& wheel : drive.car.wheels) wheel.omega = Fixed(aim / (2.0 * 8.78) + 1.0);
    EXPECT_EQ(drive.tick(throttle).clutch, 0.0f);
    EXPECT_FALSE(drive.shaper.launch);
    // And does not arm again until they are slow.
    for (auto& wheel : drive.car.wheels) wheel.omega = Fixed(1.35 * idle_speed / (2.0 * 8.78));
    EXPECT_EQ(drive.tick(throttle).clutch, 0.0f);
    EXPECT_FALSE(drive.shaper.launch);
    for (auto& wheel : drive.car.wheels) wheel.omega = Fixed(0.0);
    drive.tick(throttle);
    EXPECT_TRUE(drive.shaper.launch);
}

TEST(ShaperGears, FirstGearFromNeutralOnlyWhileRacing) {
    const struct {
        Phase phase;
        double speed;
        bool shift_up;
    } cases[] = {
        {Phase::Racing, 0.0, true},
        {Phase::Racing, 2.5, false},
        {Phase::Countdown, 0.0, false},
        {Phase::Finished, 0.0, false},
    };
    for (const auto& c : cases) {
        ShaperDrive drive;
        drive.phase = c.phase;
        drive.car.velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(c.speed)};
        EXPECT_EQ(drive.tick(RawInput{.throttle_key = true}).shift_up, c.shift_up);
    }
}

TEST(ShaperGears, StandingOnTheBrakeSelectsReverseWhereTheBrakeDrivesBackwards) {
    ShaperDrive drive;
    drive.car.drivetrain.gear = 1;
    const RawInput brake{.brake_key = true};
    for (int i = 1; i < 50; ++i) ASSERT_FALSE(drive.tick(brake).shift_down) << "tick " << i;
    EXPECT_TRUE(drive.tick(brake).shift_down) << "a quarter second on the brake";
    EXPECT_TRUE(drive.shaper.reverse);
    EXPECT_TRUE(drive.shaper.auto_shift_down);

    // In reverse the pedals trade places.
    drive.car.drivetrain.gear = -1;
    Controls out = drive.tick(brake);
    EXPECT_EQ(out.throttle, 1.0f);
    EXPECT_EQ(out.brake, 0.0f);
    EXPECT_FALSE(out.shift_down);
    EXPECT_FALSE(out.shift_up) << "driving backwards on the brake does not ask for first gear";
    EXPECT_FALSE(drive.shaper.auto_shift_down);

    // Standing in reverse, the throttle pedal asks for first gear again.
    out = drive.tick(RawInput{.throttle_key = true});
    EXPECT_TRUE(out.shift_up);
    EXPECT_FALSE(drive.shaper.reverse);
}

TEST(ShaperGears, TheReverseFlagSwapsThePedalsOnlyInReverse) {
    // A driver who leaves reverse by the gear key while moving keeps the
    // flag, but first gear must not brake on the throttle.
    ShaperDrive drive;
    drive.shaper.reverse = true;
    drive.car.drivetrain.gear = 1;
    drive.car.velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(-3.0)};
    const Controls out = drive.tick(RawInput{.throttle_key = true});
    EXPECT_EQ(out.throttle, 1.0f);
    EXPECT_EQ(out.brake, 0.0f);
}

TEST(ShaperGears, ShiftRequestsAndTheHeldShiftDownKey) {
    const struct {
        const char* what;
        std::int8_t gear;
        RawInput raw;
        bool up, down;
    } cases[] = {
        {"up passes", 3, RawInput{.shift_up = true}, true, false},
        {"down from second", 2, RawInput{.shift_down = true}, false, true},
        {"not down from first", 1, RawInput{.shift_down = true}, false, false},
        {"not down in reverse", -1, RawInput{.shift_down = true}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaperDrive drive;
        drive.car.drivetrain.gear = c.gear;
        drive.car.velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(5.0)};
        const Controls out = drive.tick(c.raw);
        EXPECT_EQ(out.shift_up, c.up);
        EXPECT_EQ(out.shift_down, c.down);
    }

    // Held for a quarter second in first gear or neutral, the key asks for
    // reverse; in other gears holding it does nothing more.
    for (const std::int8_t gear : {std::int8_t{1}, std::int8_t{0}, std::int8_t{3}}) {
        SCOPED_TRACE(int(gear));
        ShaperDrive drive;
        drive.car.drivetrain.gear = gear;
        drive.car.velocity = Vec3{Fixed(0.0), Fixed(0.0), Fixed(5.0)};
        const RawInput held{.shift_down_held = true};
        for (int i = 1; i < 50; ++i) ASSERT_FALSE(drive.tick(held).shift_down) << "tick " << i;
        EXPECT_EQ(drive.tick(held).shift_down, gear != 3);
        drive.tick(RawInput{});
        EXPECT_FALSE(drive.tick(held).shift_down) << "releasing the key starts the count again";
    }
}

TEST(ShaperFlags, RespawnAndRestartPassThrough) {
    ShaperDrive drive;
    const Controls out = drive.tick(RawInput{.respawn = true, .restart = true});
    EXPECT_TRUE(out.flag_3);
    EXPECT_TRUE(out.flag_4);
    const Controls none = drive.tick(RawInput{});
    EXPECT_FALSE(none.flag_3);
    EXPECT_FALSE(none.flag_4);
}

}  // namespace
