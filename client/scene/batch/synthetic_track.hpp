#pragma once
// Made-up tracks for measuring and checking the batching: a flat field of
// square tiles, two triangles each, split over a number of mesh nodes in
// tile order, each mesh drawn with the glTF material of one of a few looks
// (the odd looks of a second kind). The same field split over fewer meshes
// holds the same triangles, so the cost of many small meshes can be told
// from the cost of the triangles themselves.

#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

#include "client/scene/batch/look.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-material/material.hpp"

namespace client::scene::map_batch::synthetic {

struct Field {
    std::size_t meshes = 50;
    std::size_t triangles = 200;  // of each mesh, rounded down to whole tiles
    std::size_t looks = 16;
    std::size_t row = 1000;  // tiles along x before the next row
    float tile = 8.0f;       // metres
};

// A glTF material of that look; `extra` adds the float "sheen", which makes
// it another kind.
kelvane_material::MaterialResource look_material(const Look& look, bool extra = false);

// A geometry of the given tiles (first tile, count) of a field, in world
// positions less `origin`, normals up, tangents along x.
kelvane_impl::scene::mesh::surface::SurfaceResource tiles(const Field& field, std::size_t first,
                                                          std::size_t count, glm::vec3 origin);

// The field's meshes under a new pivot named "track", each mesh placed at its
// first tile's corner; the pivot's handle.
kelvane_impl::scene::graph::NodeHandle build(kelvane_impl::scene::graph::Graph& graph, const Field& field);

}  // namespace client::scene::map_batch::synthetic
