#pragma once
// The tail's shift lights and brake lights. They are not lamp nodes: they
// are the lens faces of the body mesh, drawn by the car shader's lamp look
// from a layout handed over once and two or three numbers a frame. Here are
// the boxes they are made of, the check that the tail has room for them, the
// lamps material, the per-gear rpm lists the strip counts against, and what
// the strip and the brake lights show for an engine state.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "common/error.hpp"
#include "game/sim/car/params.hpp"

namespace client::car::shift_lights {

// The strip's rectangle on the tail: x min, y min, x max, y max (m).
inline constexpr float strip_x = 0.25f, strip_low = 0.402f, strip_high = 0.448f;
// The left brake light's rectangle; the right one is its mirror.
inline constexpr float brake_inner = 0.202f, brake_outer = 0.25f, brake_low = 0.46f, brake_high = 0.585f;

// Where the shift lights count from and to, gear by gear.
struct ShiftGuide {
    std::vector<float> shift_points;  // one per forward gear but the top: where shifting up pays off
    std::vector<float> lamp_starts;   // one per forward gear: where the strip starts counting (0 in first)
    float limiter_rpm = 0.0f;
};

ShiftGuide shift_guide(const game::sim::car::CarParams& params);

// What the strip shows: 0 to 5 lamps counted up, or every lamp red.
struct StripState {
    float lit = 0.0f;
    float all_red = 0.0f;
    friend bool operator==(const StripState&, const StripState&) = default;
};

// `gear` 1 is the first forward gear (0 or less neutral and reverse);
// `time` (s) times the blinking, eight blinks a second.
StripState strip_state(std::span<const float> shift_points, std::span<const float> lamp_starts,
                       float limiter_rpm, std::int8_t gear, bool limiter_active, float rpm, float time);
inline StripState strip_state(const ShiftGuide& guide, std::int8_t gear, bool limiter_active, float rpm,
                              float time) {
    return strip_state(guide.shift_points, guide.lamp_starts, guide.limiter_rpm, gear, limiter_active, rpm,
                       time);
}

// The brake lights are lit past the lightest touch of the pedal.
inline float brake_lit(float brake) {
    return brake > 0.02f ? 1.0f : 0.0f;
}

// The z of the tail the lamps sit on: the rear end of the body box around
// every hull.
float body_tail(const game::sim::car::CarParams& params);

// Whether the tail has room for the lamps: the strip must clear the tail's
// floor with a gap, and the brake lights must fit inside its width. The
// hull's planes are read where the main hull still has them: at the tail,
// or at the main hull's own end when the body box reaches past it.
common::Result<void> lamp_room(const game::sim::car::CarParams& params);

// The digit board, the strip and the two brake lights on the tail at z
// `tail`: lenses (the faces toward the tail) into `lenses`, the rest into
// `housing`.
void lamp_boxes(car_mesh::MeshBuilder& housing, car_mesh::MeshBuilder& lenses, float tail);

// The lamps material with its layout, every per-frame value 0.
kelvane_material::Material lamps_material(const car_mesh::CarLook& look,
                                          const car_mesh::CarAppearance& appearance);

}  // namespace client::car::shift_lights
