#pragma once
// The point of a small simplex nearest the origin, and the distance loop
// between a convex point set and a triangle or point built on it: how far the
// rounded hull's core is from what it touches.

#include <array>
#include <cstddef>
#include <span>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::car {

struct Simplex {
    std::array<Vec3, 4> points{};
    std::size_t count = 0;
};

struct Nearest {
    Vec3 point;
    Simplex simplex;  // the smallest face of the input that holds the point
};

// One to four points; four points back mean the origin is inside.
Nearest nearest_on_simplex(const Simplex& s);
Nearest nearest_on_triangle(Vec3 a, Vec3 b, Vec3 c);

struct Separation {
    bool near = false;        // touching, overlapping, or within 1e-4 (see callers)
    bool surrounded = false;  // the simplex came to hold the origin
    Vec3 v;                   // nearest point of (points − other) to the origin
    Fixed distance;
};

// Distance between the convex hull of `points` and that of `other` (a
// triangle or a single point), at most 32 rounds.
Separation separation_between(std::span<const Vec3> points, std::span<const Vec3> other);

}  // namespace game::sim::car
