#include "game/sim/controls/shaper.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/assist/launch_aid.hpp"
#include "game/sim/car/engine_torque.hpp"

namespace game::sim::controls {

namespace {

constexpr float tick = 0.005f;  // s
constexpr float light_throttle = 0.05f;

// Fifty steps of 0.005 add up to a hair under 0.25 in single precision; half
// a tick of slack lets a timer trip on the tick whose time reaches the mark.
bool reached(float timer, float mark) {
    return timer + 0.5f * tick >= mark;
}

float move_towards(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    if (value > target) return std::max(value - step, target);
    return value;
}

float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

float clamp_lock(float v) {
    if (v < -1.0f) return -1.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// Step 1: a held key winds the steering towards its lock; released (or both
// held) it returns to the centre.
void steer_by_keys(Shaper& s, const ShaperSettings& settings, const RawInput& raw) {
    const bool one_key = raw.steer_left != raw.steer_right;
    const float target = !one_key ? 0.0f : raw.steer_left ? -raw.steer_cap : raw.steer_cap;
    if (one_key && target != 0.0f) {
        if (std::fabs(s.key_steer - target) <= 1e-6f) return;
        s.key_steer = move_towards(s.key_steer, target, tick / std::max(0.01f, settings.steer_wind_up_secs));
        return;
    }
    s.key_steer = move_towards(s.key_steer, 0.0f, tick / std::max(0.01f, settings.steer_return_secs));
}

// Step 2: a stick is curved and followed at a limited rate; a racing wheel
// is taken as it stands.
void steer_by_device(Shaper& s, const ShaperSettings& settings, const RawInput& raw) {
    const float rate = settings.stick_steer_secs > 0.0f ? tick / settings.stick_steer_secs : 2.0f;
    switch (raw.device) {
        case SteeringDevice::Stick: {
            const float v = clamp_lock(raw.steer);
            const float k = clamp01(settings.stick_linear);
            const float curved = (1.0f - k) * ((v * v) * v) + k * v;
            s.stick_steer = move_towards(s.stick_steer, curved, rate);
            return;
        }
        case SteeringDevice::Wheel:
            s.stick_steer = clamp_lock(raw.steer);
            return;
        case SteeringDevice::None:
            s.stick_steer = move_towards(s.stick_steer, 0.0f, rate);
            return;
    }
}

// Step 3: the share of the lock left at the car's speed. The speed is the
// forward speed over the ground, scaled down when downforce and bumps press
// the tyres harder than the car's weight.
float speed_easing(const ShaperSettings& settings, const car::CarParams& params, const car::CarState& car,
                   SteeringDevice device) {
    const float a =
        clamp01(device == SteeringDevice::Wheel ? settings.wheel_speed_steer : settings.speed_steer);
    const float t = clamp01(settings.top_speed_steer);

    const Fixed grip = ((car.wheels[0].grip_load + car.wheels[1].grip_load) + car.wheels[2].grip_load) +
                       car.wheels[3].grip_load;
    const Fixed pressed = grip / (params.mass * Fixed(9.81) + car.downforce);
    const Fixed spread = (pressed - Fixed(0.5)).max(Fixed(1.0)).sqrt();
    const auto speed = static_cast<float>((car.forward_speed().abs() / spread).to_f64());
    const float v = speed / std::max(1.0f, settings.half_steer_speed);

    const float f = t + (1.0f - t) / (1.0f + v * v);
    return 1.0f - a * (1.0f - f);
}

// Step 6, with an analog lever pulling at least as far as it reads. A lever
// at rest (0) or reading no number leaves the buttons' pull exactly as it
// was: `pulled` is kept unless the lever is strictly further.
float handbrake_of(const ShaperSettings& settings, const RawInput& raw, bool with_device) {
    float pulled = 0.0f;
    if (raw.handbrake) {
        pulled = 1.0f;
    } else if (raw.half_handbrake) {
        pulled = clamp01(settings.half_handbrake);
    }
    if (with_device) pulled = std::max(pulled, clamp01(raw.analog_handbrake));
    return pulled * clamp01(settings.handbrake_strength);
}

// The gear's overall ratio; neutral has none.
Fixed overall_ratio(const car::CarParams& params, std::int8_t gear) {
    const auto& drivetrain = params.drivetrain;
    if (gear < 0) return -drivetrain.reverse_ratio * drivetrain.final_drive;
    const auto index = static_cast<std::size_t>(gear - 1);
    if (index >= drivetrain.gears.size()) {
        common::panic(fmt::format("gear {} is out of range for a gearbox of {} forward gears", int(gear),
                                  drivetrain.gears.size()));
    }
    return drivetrain.gears[index] * drivetrain.final_drive;
}

// The driven wheels' mean spin as crankshaft speed, never below 0.
Fixed wheel_side_speed(const car::CarParams& params, const car::CarState& car, Fixed ratio) {
    Fixed spin(0.0);
    Fixed driven(0.0);
    for (std::size_t w = 0; w < car.wheels.size(); ++w) {
        if (!params.wheels[w].driven) continue;
        spin = spin + car.wheels[w].omega;
        driven = driven + Fixed(1.0);
    }
    return ((spin / driven) * ratio).max(Fixed(0.0));
}

// Step 7 with the automatic clutch: hold the clutch down through the
// countdown and in neutral, and on a launch slip it so that the engine
// settles at the launch target while the wheels catch up.
float auto_clutch(Shaper& s, const car::CarParams& params, const DrivenRun& run, float throttle,
                  float steer) {
    const car::CarState& car = run.car;
    if (run.phase == race::Phase::Countdown) {
        s.launch = true;
        return 1.0f;
    }
    const std::int8_t gear = car.drivetrain.gear;
    if (gear == 0) {
        s.launch = false;
        return 1.0f;
    }
    if (car.drivetrain.shift_timer > Fixed(0.0)) return 0.0f;
    if (throttle <= light_throttle) {
        s.launch = false;
        return 0.0f;
    }

    const Fixed ratio = overall_ratio(params, gear);
    const Fixed top_of_launch =
        (Fixed(858.7019919812101) / ratio.abs()) * params.wheels[0].radius;  // m/s at 8200 rpm
    if (!(top_of_launch < Fixed(22.0))) return 0.0f;

    const Fixed wheel_side = wheel_side_speed(params, car, ratio);
    const Fixed idle_speed = params.engine.idle_rpm * Fixed(0.10471975511965977);
    const Fixed arm_below = Fixed(1.3) * idle_speed;
    if (wheel_side < arm_below) s.launch = true;
    if (!s.launch) return 0.0f;

    const Fixed pedal = Fixed::from_f32(throttle);
    const Fixed aim = assist::launch_target(params, pedal, wheel_side);
    const Fixed release = Fixed(1.25) * arm_below;
    const bool still_launching =
        wheel_side < aim.max(release) && (!car.drivetrain.clutch_locked || wheel_side < release);
    if (!still_launching) {
        s.launch = false;
        return 0.0f;
    }

    // The prediction runs on a copy: the live engine state belongs to the
    // car step, and a re-driven run must find it as the live run left it.
    car::EngineState engine = car.engine;
    const Fixed power = run.phase == race::Phase::Racing
                            ? run.effects.modifiers(pedal, Fixed(static_cast<double>(steer))).power
                            : Fixed(1.0);
    const Fixed predicted = car::engine_torque(params.engine, engine, pedal, power);
    const Fixed capacity = params.drivetrain.clutch_max_torque;
    const Fixed wanted = (((aim - car.engine.omega) * params.engine.inertia) / Fixed(-0.04) + predicted)
                             .clamp(Fixed(0.0), capacity);
    return static_cast<float>(assist::pedal_for_capacity(capacity, wanted).to_f64());
}

}  // namespace

Shaped Shaper::sample(Controls& out, const ShaperSettings& settings, const car::CarParams& params,
                      const DrivenRun& run, const RawInput& raw) {
    const car::CarState& car = run.car;
    const std::int8_t gear = car.drivetrain.gear;
    const bool with_device = raw.device != SteeringDevice::None;

    // Steering.
    steer_by_keys(*this, settings, raw);
    steer_by_device(*this, settings, raw);
    const float steering = stick_steer != 0.0f ? stick_steer : key_steer;
    out.steer = steering * speed_easing(settings, params, car, raw.device);

    // Pedals: ramped keys, or an analog pedal pressed further.
    const float ramp = settings.pedal_ramp > 0.0f ? tick / settings.pedal_ramp : 1.0f;
    throttle_key = move_towards(throttle_key, raw.throttle_key ? 1.0f : 0.0f, ramp);
    brake_key = move_towards(brake_key, raw.brake_key ? 1.0f : 0.0f, ramp);
    const float throttle_pedal = with_device ? std::max(throttle_key, raw.throttle) : throttle_key;
    const float brake_pedal = with_device ? std::max(brake_key, raw.brake) : brake_key;

    // In reverse entered by the aid, the brake pedal drives backwards. The
    // flag is only honoured in reverse gear: a driver who leaves reverse by
    // the gear keys gets the pedals back as they are marked.
    const bool swapped = reverse && gear < 0;
    out.throttle = swapped ? brake_pedal : throttle_pedal;
    out.brake = swapped ? throttle_pedal : brake_pedal;
    out.throttle = std::min(out.throttle, clamp01(raw.throttle_cap));

    out.handbrake = handbrake_of(settings, raw, with_device);

    // Clutch: the button, then a pressed clutch pedal, then the aid.
    if (raw.clutch_key) {
        out.clutch = 1.0f;
    } else if (with_device && raw.clutch > 0.02f) {
        out.clutch = raw.clutch;
    } else if (!settings.auto_clutch) {
        out.clutch = 0.0f;
    } else {
        out.clutch = auto_clutch(*this, params, run, out.throttle, out.steer);
    }

    // Gear aid, judged on the pedals as the driver presses them.
    const float speed = static_cast<float>(car.forward_speed().abs().to_f64());
    const bool shifting = car.drivetrain.shift_timer > Fixed(0.0);
    const bool standing = speed < 0.5f;
    bool up = raw.shift_up;
    bool down = raw.shift_down && gear >= 2;
    bool automatic_down = false;

    if (gear == 0 && run.phase == race::Phase::Racing && speed < 2.0f && !shifting &&
        throttle_pedal > light_throttle) {
        up = true;
    }

    const bool towards_reverse =
        standing && gear >= 0 && brake_pedal > 0.5f && throttle_pedal <= light_throttle;
    reverse_secs = towards_reverse ? reverse_secs + tick : 0.0f;
    if (reached(reverse_secs, 0.25f) && !shifting) {
        down = true;
        automatic_down = true;
        reverse = true;
    }

    if (gear < 0 && standing && !shifting && throttle_pedal > light_throttle) {
        up = true;
        reverse = false;
    }

    shift_down_held_secs = raw.shift_down_held ? shift_down_held_secs + tick : 0.0f;
    if (reached(shift_down_held_secs, 0.25f) && (gear == 1 || gear == 0)) {
        down = true;
        automatic_down = true;
    }
    auto_shift_down = automatic_down;

    out.shift_up = up;
    out.shift_down = down;
    out.flag_3 = raw.respawn;
    out.flag_4 = raw.restart;
    return Shaped{.handbrake = out.handbrake, .clutch = out.clutch};
}

}  // namespace game::sim::controls
