#pragma once
// The convex solid of a loose body in its own frame: corners, faces with
// their planes, edges and the distinct edge directions that the narrow phase
// tests. Built once per track and never changed.

#include <cstdint>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies {

struct Face {
    std::vector<std::uint16_t> corners;  // counter-clockwise seen from outside
    Vec3 normal;                         // as given, not renormalised
    Fixed offset;                        // normal·x = offset on the face
};

struct Polytope {
    std::vector<Vec3> verts;
    std::vector<Face> faces;                                     // one per plane normal, in the order given
    std::vector<std::pair<std::uint16_t, std::uint16_t>> edges;  // (smaller, larger), first seen first
    std::vector<Vec3> dirs;  // one unit direction per family of parallel edges
    Fixed radius;            // farthest corner from the origin

    // One face per normal: the corners lying on the supporting plane, put in
    // order round the normal. A face with fewer than three corners, or more
    // than 65535 corners in all, is a broken description and stops the program.
    static Polytope from_planes(std::vector<Vec3> verts, const std::vector<Vec3>& normals);

    // The same for corners and normals that come from a map's values: a face
    // the corners fail to span is refused with its sentence.
    static common::Result<Polytope> try_from_planes(std::vector<Vec3> verts,
                                                    const std::vector<Vec3>& normals);
};

// The most corners a polytope may have: faces index them in 16 bits.
inline constexpr std::size_t max_polytope_corners = 65535;

}  // namespace game::sim::bodies
