#pragma once
// The one patch mesh every terrain draw uses: a grid of block_size vertices
// spanning 0 to 1 on X and Z at height 0, whose triangles are grouped by
// quadrant (low x/low z, high x/low z, high x/high z, low x/high z) so that
// a quadtree node can draw only the quadrants its children leave to it. The
// terrain shader lifts each vertex to its height and places the patch.

#include <array>

#include <glm/vec2.hpp>

#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::scene::terrain {

using kelvane_graphics::ElementRange;
using mesh::surface::SurfaceResource;

struct TerrainGeometry {
    // Default surface data and four full ranges: what a terrain holds before
    // it knows its block size.
    TerrainGeometry();
    // The patch of block_size.x × block_size.y vertices (each at least 2).
    explicit TerrainGeometry(glm::uvec2 block_size);

    SurfaceResource data;
    // Triangle ranges of the four quadrants, in child order.
    std::array<ElementRange, 4> quadrants;
};

}  // namespace kelvane_impl::scene::terrain
