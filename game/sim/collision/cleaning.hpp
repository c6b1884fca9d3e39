#pragma once
// The passes that clean a hand-made map's triangle soup once its tree
// exists. Each gives one verdict per triangle, in triangle order, judged
// against the same unchanged world, so the verdicts never depend on how the
// work is spread over threads.

#include <span>
#include <vector>

#include "game/sim/collision/covering.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

// Whether a tree gets the records ray casts and overlap queries walk. The
// worlds between cleaning passes answer only their pass's own queries, which
// the plain walks answer exactly as the records would; only the finished
// world is worth the records' making.
enum class Records : bool { Without, With };

// The tree over a cleaned list (as CollisionWorld::hierarchy makes it, which
// is this with records).
CollisionWorld indexed(std::vector<Triangle> triangles, Records records);

// The world with one verdict applied per triangle (as CollisionWorld::less
// makes it). A world no verdict changes comes back as it was, records or
// none.
CollisionWorld lessened(CollisionWorld world, std::span<const Covering> coverings, Records records);

// Faces that lie flat against an opposite-facing face (two meshes touching
// back to back) are pieces of surface nothing can ever touch: a wall loses
// the covered part, a face covered all over goes.
std::vector<Covering> inside_parts(const CollisionWorld& world);

// What is left of triangle t after the parts lying against each of the
// candidate faces (in order) are cut away.
Covering covering(const Triangle& t, std::span<const Triangle> candidates);

// The tops of steep faces that are buried in the ground on both sides are
// cut down to half a metre below the ground, so that wheels running along
// the ground never catch their edge.
std::vector<Covering> buried_tops(const CollisionWorld& world);

// Marks every edge shared with a parallel or antiparallel neighbour (by
// bit-identical corners) as flat, every other edge as sharp.
void mark_edges(std::span<Triangle> triangles);

}  // namespace game::sim::collision
