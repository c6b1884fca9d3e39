#pragma once
// Shaping raw driver input into one tick's controls: ramped keyboard steering
// and pedals, the stick curve, steering that eases off with speed, reverse
// on the brake, the handbrake's strength, and two driver aids: the automatic
// clutch with its launch aid, and gear-change help. Called once per 5 ms tick
// by the client's input code and by the scripted driver.

#include <cstdint>

#include "game/race/phase.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/sim/effects/effects.hpp"

namespace game::sim::controls {

// What steers besides the keys.
enum class SteeringDevice : std::uint8_t { None = 0, Stick = 1, Wheel = 2 };

// The player's shaping settings.
struct ShaperSettings {
    float steer_wind_up_secs = 0.0f;  // a held key from centre to full lock
    float steer_return_secs = 0.0f;   // back to centre once the key is released
    float stick_steer_secs = 0.0f;    // quickest centre to full lock after a stick
    float pedal_ramp = 0.0f;          // a throttle or brake key to the floor
    float speed_steer = 0.0f;         // how much steering eases off with speed (keys, stick), 0..1
    float wheel_speed_steer = 0.0f;   // the same for a racing wheel, 0..1
    float half_steer_speed = 0.0f;    // m/s at which the easing is halfway
    float top_speed_steer = 0.0f;     // share of the lock left at the highest speeds, 0..1
    float stick_linear = 0.0f;        // 0 = cubic stick curve, 1 = linear
    float handbrake_strength = 0.0f;  // output of a fully pulled handbrake, 0..1
    float half_handbrake = 0.0f;      // share of that the half-handbrake key pulls, 0..1
    bool auto_clutch = false;         // the automatic clutch and its launch aid
};

// One tick of raw input.
struct RawInput {
    // The analog device: a stick or racing wheel for steering (−1..1) with
    // its pedals and handbrake lever (0..1). Read only while `device` is not
    // None.
    float steer = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    float clutch = 0.0f;
    float analog_handbrake = 0.0f;  // pulls at least this far; the buttons may pull further
    SteeringDevice device = SteeringDevice::None;
    float steer_cap = 1.0f;     // how far the steering keys turn, 0..1
    float throttle_cap = 1.0f;  // the most throttle given, 0..1
    // Keys and buttons held down now.
    bool steer_left = false;
    bool steer_right = false;
    bool throttle_key = false;
    bool brake_key = false;
    bool clutch_key = false;
    bool handbrake = false;
    bool half_handbrake = false;
    bool shift_down_held = false;
    // Presses taken this tick.
    bool shift_up = false;
    bool shift_down = false;
    bool respawn = false;  // back to the last checkpoint
    bool restart = false;  // the run over from the start
};

// The run being driven, as the shaper reads it.
struct DrivenRun {
    const car::CarState& car;
    race::Phase phase;
    const Effects& effects;
};

// What the aids decided this tick, besides the controls.
struct Shaped {
    float handbrake = 0.0f;
    float clutch = 0.0f;
};

// The shaper's own state, kept across ticks and never reset by a respawn.
struct Shaper {
    float key_steer = 0.0f;
    float stick_steer = 0.0f;
    float throttle_key = 0.0f;  // ramped throttle key
    float brake_key = 0.0f;     // ramped brake key
    float shift_down_held_secs = 0.0f;
    float reverse_secs = 0.0f;     // standing on the brake, towards reverse
    bool reverse = false;          // the brake drives backwards
    bool auto_shift_down = false;  // the last automatic shift-down decision
    bool launch = false;           // the launch aid is armed

    // Shapes `raw` into `out`. A throttle that is not a finite number where
    // the launch aid needs it stops the program.
    Shaped sample(Controls& out, const ShaperSettings& settings, const car::CarParams& params,
                  const DrivenRun& run, const RawInput& raw);

    bool operator==(const Shaper&) const = default;
};

}  // namespace game::sim::controls
