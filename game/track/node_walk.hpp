#pragma once
// The node walk of a map: a node's name, its materials and its extras say
// what it is (a start marker, a checkpoint gate, a water volume, a mover, a
// loose piece, plain road, …), and the walk files it into the Builder. A
// problem of the map never stops the walk: it becomes one line of the
// builder's problems, so that an author sees every problem at once.

#include <cstdint>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "game/track/builder.hpp"
#include "game/track/node_matrix.hpp"
#include "gltf/document.hpp"

namespace game::track {

// A node's extras as JSON; null when it has none or they are not JSON.
nlohmann::json node_props(const gltf::Node& node);

// Visits a node and, where its kind allows, its subtree. `bin` is the map's
// binary chunk.
void visit_node(Builder& builder, const NodeMatrix& parent, const gltf::Document& doc,
                std::span<const std::uint8_t> bin, std::uint32_t node);

}  // namespace game::track
