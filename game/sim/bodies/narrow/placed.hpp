#pragma once
// A body's polytope posed in some frame (the world, or a moving track part's
// own), and a track triangle as one body sees it. The pair tests read both
// through the same handful of questions.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "game/sim/bodies/polytope.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies::narrow {

// The polytope's corners, face planes and edge directions posed at a place;
// the buffers are kept and refilled.
struct Placed {
    std::vector<Vec3> verts;
    std::vector<Vec3> normals;
    std::vector<Fixed> offsets;
    std::vector<Vec3> dirs;
    Vec3 centre;

    void place(const Polytope& shape, Vec3 position, Quat rotation);
};

// A body's shape with its posed copy, both borrowed.
struct Solid {
    const Polytope& shape;
    const Placed& placed;

    std::span<const Vec3> verts() const { return placed.verts; }
    std::size_t face_count() const { return shape.faces.size(); }
    Vec3 normal(std::size_t i) const { return placed.normals.at(i); }
    Fixed offset(std::size_t i) const { return placed.offsets.at(i); }
    std::span<const std::uint16_t> corners(std::size_t i) const { return shape.faces.at(i).corners; }
    std::span<const std::pair<std::uint16_t, std::uint16_t>> edges() const { return shape.edges; }
    std::span<const Vec3> dirs() const { return placed.dirs; }
    Vec3 centre() const { return placed.centre; }
};

// One triangle seen from one body: its face turned towards the body, and the
// directions of only its sharp edges, since only those may push sideways.
struct Flat {
    std::array<Vec3, 3> corners;
    Vec3 normal;  // turned towards the body
    Fixed offset;
    std::array<Vec3, 3> edge_dirs{};
    std::size_t dir_count = 0;
    Vec3 face_normal;  // as stored
    Vec3 centroid;
    std::array<std::uint16_t, 3> order{0, 1, 2};  // counter-clockwise about `normal`
    std::array<bool, 3> sharp{};

    static Flat make(const collision::Triangle& triangle, Vec3 body_centre);

    // Whether a contact normal along d may act on the triangle: not when it
    // would push a body sideways out across a smooth edge.
    bool admits(Vec3 d) const;

    std::span<const Vec3> verts() const { return corners; }
    std::span<const Vec3> dirs() const { return {edge_dirs.data(), dir_count}; }
    Vec3 centre() const { return centroid; }
};

}  // namespace game::sim::bodies::narrow
