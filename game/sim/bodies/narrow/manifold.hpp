#pragma once
// The narrow phase's contact record and the routines every pair test shares:
// clipping a polygon against a half-space, cutting many points down to four,
// and the closest points of two segments.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies::narrow {

struct ManifoldPoint {
    Vec3 position;     // midway between the two surfaces
    Fixed separation;  // m, negative when overlapping

    friend constexpr bool operator==(const ManifoldPoint&, const ManifoldPoint&) = default;
};

// Up to four points sharing one normal, which points from the second shape
// towards the first. Points past `count` are zero.
struct Manifold {
    std::array<ManifoldPoint, 4> points{};
    Vec3 normal;
    std::size_t count = 0;

    friend constexpr bool operator==(const Manifold&, const Manifold&) = default;
};

// Buffers a caller keeps from test to test so that a substep allocates
// nothing once they have grown.
struct NarrowScratch {
    std::vector<Vec3> polygon;
    std::vector<Vec3> clipped;
    std::vector<Vec3> rim;  // the corners of the face clipped against
    std::vector<ManifoldPoint> points;
};

// Clears `out` and fills it with the part of the convex polygon on the side
// normal·x − offset ≤ 0. A point on the plane counts as inside.
void clip_polygon(std::span<const Vec3> points, Vec3 normal, Fixed offset, std::vector<Vec3>& out);

// All points when there are at most four; otherwise the deepest, the one
// farthest from it and the two spreading farthest to either side of the line
// between them.
Manifold reduce(std::span<const ManifoldPoint> points, Vec3 normal);

// The closest points on segment p1q1 and on segment p2q2.
std::pair<Vec3, Vec3> closest_on_segments(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2);

}  // namespace game::sim::bodies::narrow
