#pragma once
// A track's loose pieces as the solver and the per-tick work use them: flat
// lists of bodies, joints and pieces, each piece naming its ranges of the
// other two, with the track's features. Built once when the map is read and
// never changed; the texts and collision worlds are shared between copies.
//
// The drive hash reads every record field by field in the orders written
// beside them below ("hash:"). Those orders define the drive hash of every
// track with pieces: never reorder them. Indices and tick counts are written
// as integers, every other number as the bits of its double.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/sim/bodies/joint_kinds.hpp"
#include "game/sim/bodies/materials.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/bodies/polytope.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {
struct CollisionWorld;
}

namespace game::sim::bodies {

using SharedText = std::shared_ptr<const std::string>;

// hash: mass (the first number); the shape (box: the three half extents;
// cylinder: radius, half length, sides; sphere: "sphere", radius; bat: "bat",
// root radius, tip radius, length, half height, sides); inv_mass (the second
// number); the material's word; position; orientation x, y, z, w.
struct BodySpec {
    Polytope polytope;  // body frame, with its bounding radius
    BodyShape shape = BodyShape::Box;
    std::uint32_t sides = 0;
    std::array<Fixed, 4> dims{};  // as in BodyNode
    SharedText name;
    std::shared_ptr<const collision::CollisionWorld> world;  // the body's own triangles, body frame
    std::size_t piece = 0;
    Fixed mass;        // kg
    Fixed inv_mass;    // 1/kg
    Vec3 inv_inertia;  // the inverse inertia's diagonal in body axes
    Vec3 position;     // of the body's origin at the start
    Quat orientation;  // unit, at the start
    bool jointed = false;
    Material material = Material::Cardboard;
};

// A joint's anchor point and two unit axes, square to each other, in one
// frame.
struct JointFrame {
    Vec3 anchor;
    Vec3 axis;  // a hinge turns about it, a slider runs along it
    Vec3 zero;  // a hinge measures its angle from it

    friend bool operator==(const JointFrame&, const JointFrame&) = default;
};

// hash: a (the first number, an integer); b, or the text "track"; the
// eighteen attachment numbers first.anchor, first.axis, first.zero,
// second.anchor, second.axis, second.zero (x, y, z each); the kind (hinge:
// "hinge", limits least and greatest, spring stiffness, rest and damping,
// motor speed and torque, damping; slider: "slider", limits, spring,
// damping; rope: "rope", length, stiffness and damping (its three numbers),
// winch speed, shortest, longest, force or "no winch", then with links
// "links", count, mass, drag, thickness and "chain" or "rope"; fixed:
// "fixed"); breaks_hit; breaks_tire; breaks_tire_above (the last number).
struct JointSpec {
    SharedText name;
    std::size_t a = 0;             // the body it holds
    std::optional<std::size_t> b;  // the second body; none ties `a` to the world
    std::optional<Fixed> breaks_hit;
    std::optional<Fixed> breaks_tire;
    Fixed breaks_tire_above;
    JointSpecKind kind;
    JointFrame first;   // body a's frame
    JointFrame second;  // body b's frame, or the world's
};

struct Release {
    std::uint64_t at = 0;     // `piece_release_secs`, race ticks
    std::uint64_t delay = 0;  // `piece_release_delay_secs`, ticks

    friend bool operator==(const Release&, const Release&) = default;
};

// Index range [first, end) into one of the flat lists.
struct Range {
    std::size_t first = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - first; }
    bool contains(std::size_t i) const { return i >= first && i < end; }
    friend bool operator==(const Range&, const Range&) = default;
};

// hash: name (text); four integers bodies.first, bodies.end, joints.first,
// joints.end; then with a release "no zone", release.at, "no body zone",
// release.delay, else "free".
struct PieceSpec {
    std::optional<Release> release;
    SharedText name;
    SharedText kind;  // `piece_kind`
    Range bodies;
    Range joints;
    // Starts held and is let go on the race clock: set by the map reader for
    // a piece with a release that no mover holds.
    bool held = false;
};

// A body that floats, with the density the map gave it.
struct Density {
    std::size_t body = 0;
    Fixed density;  // kg/m³
};

struct Pieces {
    std::vector<BodySpec> bodies;
    std::vector<JointSpec> joints;
    std::vector<PieceSpec> pieces;
    features::Features features;  // the floats after assembly; the rest from the feature nodes
    std::vector<Density> densities;

    bool empty() const { return bodies.empty() && joints.empty() && pieces.empty(); }
};

}  // namespace game::sim::bodies
