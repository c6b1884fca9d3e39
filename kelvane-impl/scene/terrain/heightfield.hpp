#pragma once
// A terrain as one height field for a collider: the inner samples of every
// chunk laid into one grid (neighbouring chunks share their edge row or
// column, the later chunk in the list writing it last), centred on the
// collider's origin with heights along +Y, and the cells a hole mask cuts
// out. Only the terrain node's local scale counts, not its position or
// rotation.
//
// The physics engine gets it as a static triangle mesh of the solid cells:
// its own height field cannot remove cells and centres itself vertically.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-impl/scene/graph/physics/native_sets.hpp"

namespace kelvane_impl::scene::terrain {

class Terrain;

struct Heightfield {
    std::uint32_t rows = 0;     // along Z
    std::uint32_t columns = 0;  // along X
    // rows × columns heights, row by row, already scaled.
    std::vector<float> heights;
    // The extent along X and Z (Y is always 1).
    glm::vec3 scale{1.0f};
    // (rows − 1) × (columns − 1) cells, row by row: whether each is solid.
    std::vector<bool> solid;

    float height(std::uint32_t row, std::uint32_t column) const {
        return heights[std::size_t{row} * columns + column];
    }
};

// None for a terrain without chunks or with height maps under 4 samples on
// an axis. `local_scale` is the terrain node's.
std::optional<Heightfield> heightfield_of(const Terrain& terrain, glm::vec3 local_scale);

// Two triangles for every solid cell, over every grid point.
graph::physics::TrimeshShape solid_cells_trimesh(const Heightfield& field);

}  // namespace kelvane_impl::scene::terrain
