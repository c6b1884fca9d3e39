#pragma once
// One tick's shaped driver controls, as the shaper leaves them and before they
// are packed for the wire. The car never sees these numbers directly: every
// machine drives from the packed and decoded form (CarInput), so that a run
// re-driven from its replay meets exactly what the live run met.

#include "game/wire/wire_input.hpp"

namespace game::sim {

struct Controls {
    float steer = 0.0f;       // −1 (one lock) .. 1 (the other)
    float throttle = 0.0f;    // 0..1
    float brake = 0.0f;       // 0..1
    float clutch = 0.0f;      // 0..1, 1 = pedal fully down (clutch open)
    float handbrake = 0.0f;   // 0..1
    bool shift_up = false;    // one gear up this tick
    bool shift_down = false;  // one gear down this tick
    bool flag_3 = false;      // respawn at the last checkpoint
    bool flag_4 = false;      // restart the run

    bool operator==(const Controls&) const = default;

    // Steering over 32767 in two bytes, the four axes over 255 in one byte
    // each, and the four flags in bits 1 to 4 of the last byte. Out-of-range
    // values are clamped; a value that is not a number packs as 0.
    wire::WireInput to_wire() const;
};

}  // namespace game::sim
