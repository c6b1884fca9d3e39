#pragma once
// The simulation's own transcendental functions. The platform's mathematical
// library rounds differently from one machine to the next, so sine, cosine,
// logarithm, arc tangent and the exponential are short polynomials evaluated
// step by step in Fixed, each operation rounded on its own. They match the
// exact functions only to about 1e-6 (sine and cosine may even exceed 1 in
// magnitude by 3e-7); what matters is that they match each other everywhere.

#include "game/sim/num/fixed.hpp"

namespace game::sim::dmath {

inline constexpr Fixed two_pi(6.283185307179586);

struct SinCos {
    Fixed sin;
    Fixed cos;
};

// Sine and cosine of x, both at once. Never stops, whatever x is.
SinCos sin_cos(Fixed x);

// Natural logarithm of a positive x; anything else (zero, negative, not a
// number) stops the program.
Fixed ln(Fixed x);

// The arc tangent of one argument, −π/2 to π/2: the steering geometry
// and the inner step of atan2.
Fixed atan(Fixed t);

// The angle of the point (x, y) in radians, −π to π; +0 at the origin.
Fixed atan2(Fixed y, Fixed x);

// e to the power x, with x clamped to [−21, 21] first.
Fixed exp(Fixed x);

}  // namespace game::sim::dmath
