#pragma once
// The static collision geometry of a track, or of one mover: triangles with
// their normals and edge flags, and a bounding-volume tree over them. A world
// is built once, never changes afterwards, and is shared read-only by every
// run, thread and the client's scene code.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/collision/bvh.hpp"
#include "game/sim/collision/contact.hpp"
#include "game/sim/collision/covering.hpp"
#include "game/sim/collision/ray_hit.hpp"
#include "game/sim/collision/ray_tree.hpp"
#include "game/sim/collision/round_tyre.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/environment/surface_motion.hpp"
#include "game/sim/environment/water.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::sim::collision {

// A world holds fewer triangles than this: indices of triangles in contacts
// share 32 bits with the index of the mover they belong to.
inline constexpr std::uint32_t max_world_triangles = 16777216;  // 2^24

struct BuiltWorld;

struct CollisionWorld {
    std::vector<Triangle> triangles;   // a triangle's index is its identity in every query result
    std::vector<BvhNode> nodes;        // pre-order, root first
    std::vector<std::uint32_t> order;  // leaf runs of triangle indices
    // Filled by the track reader for a track's static world; empty in a
    // mover's world and unread by the queries here.
    std::vector<WaterVolume> water;
    std::vector<SurfaceZone> surface_zones;
    Box bounds = Box::empty();  // the root node's box
    // The tree collapsed into records of eight children and leaves of four
    // triangles side by side, as ray casts and overlap queries walk it; made
    // by `hierarchy` from `nodes`, `triangles` and `order`, and as fixed as
    // they are.
    RayTree ray;

    // Cleans the triangle soup of a map and indexes it: long triangles cut,
    // degenerate ones dropped (and counted), faces pressed against opposite
    // faces removed, buried tops of walls cut down, flat edges marked.
    // Triangles of no surface are left out. Refuses, as soon as it knows, a
    // world that would reach max_world_triangles, and one that leaves
    // nothing to collide with.
    static common::Result<BuiltWorld> build(std::vector<track::SurfacedTriangle> triangles);

    // The tree over an already cleaned list, with empty water and zones.
    static CollisionWorld hierarchy(std::vector<Triangle> triangles);

    // The world with one verdict applied per triangle, in triangle order.
    static CollisionWorld less(CollisionWorld world, std::span<const Covering> coverings);

    // The nearest triangle hit with 0 < t < max_distance, both faces hit. The
    // direction need not be of unit length. Among equally near triangles the
    // first reached wins, so the answer is a function of the arguments alone.
    std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, Fixed max_distance) const;

    // Clears `out`, then lists every triangle whose own box overlaps `box`
    // (inclusively), in traversal order.
    void triangles_overlapping(const Box& box, std::vector<std::uint32_t>& out) const;

    // Clears `out` and fills it with the tyre's contacts among the candidate
    // triangles, sorted by triangle index: face contacts first found, then
    // edge contacts for the near faces that were not touched. Face normals are
    // turned towards `side`; a contact is made while the tyre's surface is
    // within `margin` of a triangle.
    void tyre_contacts_among(std::span<const std::uint32_t> candidates, const RoundTyre& tyre, Vec3 side,
                             std::vector<Contact>& out, Fixed margin) const;

    // Clears `out` and fills it with the contacts of the capsule from a to b
    // among the candidate triangles, sorted by triangle index.
    static void capsule_contacts_among(std::span<const Triangle> triangles,
                                       std::span<const std::uint32_t> candidates, Vec3 a, Vec3 b,
                                       Fixed radius, Fixed margin, std::vector<Contact>& out);

    // Whether the segment from a to b is sure to pass the triangle farther
    // than `distance` (with a micrometre to spare over rounding): a triangle
    // so far from a capsule whose reach is below `distance` gives it no
    // contact. False for a segment with an end that is not a number.
    static bool segment_surely_beyond(const Triangle& t, Vec3 a, Vec3 b, Fixed distance);
};

struct BuiltWorld {
    CollisionWorld world;
    std::uint64_t dropped = 0;  // degenerate triangles left out
};

}  // namespace game::sim::collision
