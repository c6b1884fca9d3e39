#pragma once
// Pooled CPU-side surfaces for geometry made anew every frame (particles,
// sprites, merged batches). A caller asks for a surface by a 64-bit key
// (made from its material, vertex layout and render path) and its vertex
// layout, fills it and hands it to the renderer; the next frame's `clear`
// empties the surfaces for reuse, so a steady scene allocates nothing.
//
// What callers may rely on:
// - Within a frame every request of one key and layout gets a surface no
//   other request got; a pool holds as many surfaces as its busiest frame
//   needed.
// - A pool is found by key and layout together: two layouts whose keys
//   collide get pools of their own, never each other's surfaces.
// - `clear` drops the pools nobody asked for since the last clear and the
//   surfaces beyond the last frame's need, and empties the rest: no
//   vertices, no triangles, their counters raised so the geometry cache
//   sends them again. Capacities stay.
// - Every surface is an embedded, loaded resource with a fresh random UUID;
//   surfaces start with room for 4096 vertex bytes and 12288 triangles.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::renderer::cache {

using scene::mesh::buffer::VertexAttributeDescriptor;
using scene::mesh::surface::SurfaceResource;

struct DynamicSurfacePool {
    std::vector<VertexAttributeDescriptor> layout;
    std::vector<SurfaceResource> surfaces;
    std::size_t cursor = 0;  // surfaces handed out since the last clear
};

class DynamicSurfaceCache {
public:
    // A surface of the key and layout that nobody has had since the last
    // clear; a layout the vertex buffer refuses stops the program.
    SurfaceResource get_or_create(std::uint64_t key, std::span<const VertexAttributeDescriptor> layout);

    // The start of a frame (after the uniform memory is cleared).
    void clear();

    // Pools alive, and surfaces over all of them.
    std::size_t pool_count() const;
    std::size_t surface_count() const;

private:
    kelvane_core::hash::HashMap<std::uint64_t, std::vector<DynamicSurfacePool>> pools_;
};

}  // namespace kelvane_impl::renderer::cache
