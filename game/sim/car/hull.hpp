#pragma once
// A convex collision hull of the car body, lofted from rectangular sections
// along the car's z axis and optionally rounded, with its contacts against a
// triangle and a sphere. Everything is in the car's own axes (x across, y up,
// z forward): callers take triangles and spheres into them and the results
// back out.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::car {

// A face: a point p is inside when normal · p ≤ offset.
struct Plane {
    Vec3 normal;  // outward, unit
    Fixed offset;

    friend constexpr bool operator==(const Plane&, const Plane&) = default;
};

// One section: the rectangle x ∈ [−half_width, half_width], y ∈ [y_low, y_high] at z.
struct Rung {
    Fixed y_low;
    Fixed y_high;
    Fixed half_width;
    Fixed z;

    friend constexpr bool operator==(const Rung&, const Rung&) = default;
};

// A point of a profile: (z, value), joined to the next by a straight line.
using ProfilePoint = std::pair<Fixed, Fixed>;

inline constexpr std::size_t max_hull_points = 32;
// A hull with this many faces could clip a triangle to more points than a
// contact holds.
inline constexpr std::size_t max_hull_faces = 29;

struct HullPoint {
    Vec3 point;   // on the triangle or sphere side, hull axes
    Fixed depth;  // positive when penetrating

    friend constexpr bool operator==(const HullPoint&, const HullPoint&) = default;
};

struct HullPoints {
    std::array<HullPoint, max_hull_points> points{};
    std::size_t count = 0;

    std::span<const HullPoint> view() const { return {points.data(), count}; }
};

struct HullContact {
    Vec3 normal;  // unit: the way the hull must move to leave the triangle or sphere
    HullPoints points;
};

struct Hull {
    std::vector<Vec3> points;  // the corners of every section, four a section
    std::vector<Plane> faces;
    std::vector<Vec3> axes;  // unit edge directions, pairwise not parallel
    Vec3 from;               // low corner of the box around the points
    Vec3 to;                 // high corner
    std::vector<Rung> rungs;
    std::vector<std::pair<Fixed, Fixed>> extents;  // per face: (least, greatest) rung-corner projection
    Fixed radius;                                  // rounding; 0 is sharp
    std::vector<Vec3> core;                        // the corners shrunk by radius on every face

    // Lofts sections at the stations from three profiles; both heights are
    // lowered by `offset`. The result is finished, not yet rounded. Data that
    // cannot make a hull stops the program.
    static Hull loft(Fixed offset, std::span<const Fixed> stations, std::span<const ProfilePoint> half_width,
                     std::span<const ProfilePoint> floor, std::span<const ProfilePoint> roof);

    // Box, rung checks and face extents of a lofted hull; radius 0.
    static Hull finish(std::vector<Vec3> points, std::vector<Plane> faces, std::vector<Vec3> axes,
                       std::vector<Rung> rungs);

    // Sets the rounding and remakes the core.
    void round(Fixed by);

    // The contact with a triangle (three corners in hull axes). Edge flag k
    // belongs to the edge from corner k to corner k + 1 and is true for a
    // crease or open border. `moving` is set for the triangles of a moving
    // track part.
    std::optional<HullContact> contact_on(const std::array<Vec3, 3>& triangle,
                                          const std::array<bool, 3>& sharp, bool moving, Fixed margin) const;

    // The contact with a sphere, one point.
    std::optional<HullContact> sphere_contact(Vec3 centre, Fixed sphere_radius, Fixed margin) const;

    // The least projection of the rung corners on n (2^31 without rungs).
    static Fixed project(std::span<const Rung> rungs, Vec3 n);

    // The least projection of the rounded hull on n.
    Fixed rounded_low(Vec3 n) const;

    friend bool operator==(const Hull&, const Hull&) = default;
};

void debug_fields(DebugForm& f, const Plane& p);
void debug_fields(DebugForm& f, const Rung& r);
void debug_fields(DebugForm& f, const Hull& h);

}  // namespace game::sim::car
