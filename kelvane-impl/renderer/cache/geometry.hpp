#pragma once
// GPU copies of surface data. `GeometryCache` keeps one GPU geometry buffer
// per surface data, found through the surface's cache index, and sends again
// only what changed: the vertices when the vertex buffer's counter moved, the
// triangles when the triangle buffer's did; a changed vertex layout builds
// the whole buffer anew. `from_surface_data` is the one place surface data
// becomes a GPU geometry description.
//
// What callers may rely on:
// - `get` holds the surface's lock throughout; the surface must be loaded
//   (borrowing one that is not stops the program).
// - A failed build or rebuild returns its error and leaves an existing entry
//   as it was.

#include <cstdint>
#include <string_view>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/entry.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_graphics::GpuGeometryBuffer;
using kelvane_graphics::GraphicsServer;
using scene::mesh::surface::SurfaceData;
using scene::mesh::surface::SurfaceResource;

struct SurfaceRenderData {
    GpuGeometryBuffer buffer;
    std::uint64_t vertex_modifications_count = 0;
    std::uint64_t triangles_modifications_count = 0;
    std::uint64_t layout_hash = 0;
};

// One static-draw vertex buffer of the surface's vertices (its attributes
// back to back in layout order) and its triangles.
kelvane_graphics::GpuResult<GpuGeometryBuffer> from_surface_data(std::string_view name,
                                                                 const SurfaceData& data,
                                                                 GraphicsServer& server);

class GeometryCache {
public:
    // The surface's GPU geometry, made or brought up to date.
    kelvane_graphics::GpuResult<SurfaceRenderData*> get(GraphicsServer& server,
                                                        const SurfaceResource& surface);

    void remove(const SurfaceResource& surface);
    void remove_orphans() { entries_.remove_orphans(); }
    std::uint64_t alive_count() const { return entries_.alive_count(); }

private:
    EntryCache<SurfaceRenderData> entries_;
};

}  // namespace kelvane_impl::renderer::cache
