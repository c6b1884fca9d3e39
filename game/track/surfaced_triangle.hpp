#pragma once
// A world-space triangle of a track with its surface. A track keeps its
// triangles in one canonical order, on which its drive hash and the build of
// its collision world both rely.

#include <vector>

#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::track {

struct SurfacedTriangle {
    sim::Vec3 a;
    sim::Vec3 b;
    sim::Vec3 c;
    SurfaceKind surface = SurfaceKind::Asphalt;

    friend bool operator==(const SurfacedTriangle&, const SurfacedTriangle&) = default;
};

// Sorts into the canonical order: by the nine coordinates a.x, a.y, a.z, b.x,
// … c.z, each compared as the unsigned bit pattern of its double (so +0.0
// first, every positive number before -0.0, negative numbers by growing
// magnitude), then by the surfaces' lower-case names. Triangles equal in this
// key are identical, so the unstable sort gives one order on every machine.
void canonical_order(std::vector<SurfacedTriangle>& triangles);

}  // namespace game::track
