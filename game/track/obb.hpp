#pragma once
// An oriented box: a checkpoint gate, the finish or an effect pad, placed in
// the world by its marker mesh. The race step tests the car against boxes
// every tick, so the box keeps unit axes and half extents and a test is a
// few dot products, with no square root.

#include <optional>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::track {

struct Obb {
    sim::Vec3 center;
    // Unit axes, or the zero vector along a flat direction.
    sim::Vec3 axis0;
    sim::Vec3 axis1;
    sim::Vec3 axis2;
    // Half extents along the three axes.
    sim::Fixed half0;
    sim::Fixed half1;
    sim::Fixed half2;

    friend bool operator==(const Obb&, const Obb&) = default;

    // Whether p lies in the box; a point on a face is inside.
    bool contains(sim::Vec3 p) const;

    // The fraction t in [0, 1] along from → to at which the segment first
    // lies in the box: 0 when `from` is inside, nothing when it misses.
    std::optional<sim::Fixed> segment_entry(sim::Vec3 from, sim::Vec3 to) const;
};

}  // namespace game::track
