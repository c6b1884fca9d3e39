#pragma once
// Turns the feature nodes of a map into the track's features: ordered so
// that every feature comes after the one its `when_after` waits for, every
// name resolved against the features, pieces, bodies, joints and trigger
// boxes of the track, and every feature checked. Problems are collected, so
// one map reports every broken feature; the features are usable only when
// there is none.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/features/feature_node.hpp"
#include "game/track/obb.hpp"

namespace game::sim::features {

// A `phys_trigger_` box of the map.
struct Trigger {
    std::string name;
    track::Obb box;
};

// The node indices in dependency order: depth first from each node in turn,
// a node after the first node named by its `when_after`. A circle is refused.
common::Result<std::vector<std::size_t>> dependency_order(std::span<const FeatureNode> nodes);

// Fills every feature list of `pieces` but its floats and gives the problems
// found, in feature order. A circle of `when_after` ends the assembly at once.
std::vector<std::string> assemble(std::span<const FeatureNode> nodes, std::span<const Trigger> triggers,
                                  bodies::Pieces& pieces);

}  // namespace game::sim::features
