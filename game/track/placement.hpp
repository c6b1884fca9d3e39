#pragma once
// The rigid pose of a body, joint or feature node.

#include "common/error.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/node_matrix.hpp"

namespace game::track {

struct Placement {
    sim::Vec3 position;
    sim::Quat orientation;

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The placement a world matrix gives. The matrix must be rigid: its three
// axes unit length and at right angles within 0.001, and not mirrored.
// Otherwise the error is "a body or joint must have no scale: apply the scale
// in Blender"; a matrix whose numbers overflow single precision is refused too.
common::Result<Placement> place_of(const NodeMatrix& m);

}  // namespace game::track
