#include "game/sim/controls/controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"

namespace game::sim {

namespace {

// The products below are exact in double (a float times a 16-bit whole
// number), so the only rounding is the one to the nearest whole number, with
// halves away from zero: 0.5 → 16383.5 → 16384.
std::int16_t pack_steer(float steer) {
    const double lock = std::clamp(static_cast<double>(steer), -1.0, 1.0);
    const auto value = common::saturating_cast<std::int32_t>(std::round(lock * 32767.0));
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

std::uint8_t pack_axis(float axis) {
    if (axis > 1.0f) return 255;
    const double pressed = axis < 0.0f ? 0.0 : static_cast<double>(axis);
    const auto value = common::saturating_cast<std::int32_t>(std::round(pressed * 255.0));
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint8_t bit(bool set, int n) {
    return set ? static_cast<std::uint8_t>(1u << n) : std::uint8_t{0};
}

}  // namespace

wire::WireInput Controls::to_wire() const {
    const auto steering = static_cast<std::uint16_t>(pack_steer(steer));
    return wire::WireInput{{
        static_cast<std::uint8_t>(steering & 0xFF),
        static_cast<std::uint8_t>(steering >> 8),
        pack_axis(throttle),
        pack_axis(brake),
        pack_axis(clutch),
        pack_axis(handbrake),
        static_cast<std::uint8_t>(bit(shift_up, 1) | bit(shift_down, 2) | bit(flag_3, 3) | bit(flag_4, 4)),
    }};
}

}  // namespace game::sim
