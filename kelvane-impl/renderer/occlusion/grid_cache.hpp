#pragma once
// The occlusion tester's memory: per grid cell of the observer's position
// (unit cubes centred on integer coordinates), which nodes were found visible
// from there. A node missing from a cell's map is unknown, and is drawn.

#include <optional>

#include <glm/vec3.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-impl/renderer/grid_cell.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::renderer::occlusion {

using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;
// Node to "was seen from this cell".
using NodeVisibilityMap = kelvane_core::hash::HashMap<NodeHandle, bool>;

struct GridCache {
    kelvane_core::hash::HashMap<GridCell, NodeVisibilityMap> cells;
    glm::uvec3 scale{1, 1, 1};

    GridCell key(glm::vec3 position) const { return grid_cell(position, scale); }
    // The map of the cell holding the position, or null.
    const NodeVisibilityMap* cell(glm::vec3 position) const;
    // That map, made empty when the cell is new.
    NodeVisibilityMap& cell_mut(glm::vec3 position) { return cells[key(position)]; }
};

inline const NodeVisibilityMap* GridCache::cell(glm::vec3 position) const {
    const auto found = cells.find(key(position));
    return found == cells.end() ? nullptr : &found->second;
}

}  // namespace kelvane_impl::renderer::occlusion
