#pragma once
// Soft-constraint coefficients: how a row feeds its position error back and
// how much of its accumulated impulse it gives up each solve, derived from a
// spring's stiffness and damping.

#include <string>

#include "game/sim/num/fixed.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::solver {

struct Softness {
    Fixed bias_rate;        // share of the position error fed back per second
    Fixed mass_scale{1.0};  // factor on the effective mass
    Fixed impulse_scale;    // share of the accumulated impulse taken away per solve

    static constexpr Softness rigid() { return {Fixed(0.0), Fixed(1.0), Fixed(0.0)}; }

    // A spring of stiffness k and damping c acting through a row of inverse
    // effective mass k_inv, over one 1.25 ms substep. No stiffness (or a row
    // that moves nothing) is rigid; a negative k · k_inv stops the program.
    static Softness spring(Fixed k, Fixed c, Fixed k_inv);

    friend constexpr bool operator==(const Softness&, const Softness&) = default;
};

void debug_fields(DebugForm& f, const Softness& s);

}  // namespace game::sim::solver
