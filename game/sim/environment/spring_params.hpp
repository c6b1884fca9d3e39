#pragma once
// What spring pads do to the car: the launch speeds of the four platform
// levels and the kick of a plain spring.

#include <array>

#include "game/sim/num/fixed.hpp"

namespace game::sim {

class DebugForm;

struct SpringParams {
    std::array<Fixed, 4> lift{};       // m/s: launch speed of levels 1 to 4
    std::array<Fixed, 4> lift_gain{};  // extra launch speed per m/s of level speed above 40 m/s
    Fixed bump;                        // m/s: speed change of a plain spring along the car's up

    friend constexpr bool operator==(const SpringParams&, const SpringParams&) = default;
};

void debug_fields(DebugForm& f, const SpringParams& p);

}  // namespace game::sim
