#pragma once
// Static batches: the geometry of all descendants of a `Static` mesh, baked
// once in world space and drawn in its place. The bake re-runs each
// descendant's own `collect_render_data` against a `BatchContainer`, which
// is therefore a render-data storage like the renderer's: whatever a node
// kind would draw, it also bakes.
//
// What callers may rely on:
// - A batch gathers everything of one vertex layout drawn with one material
//   instance (the same shared resource, not equal contents): two children
//   with equal but distinct materials make two batches.
// - Batches own their geometry: new surface data per batch (an embedded
//   resource with a fresh UUID, room for 4096 vertex bytes and 4096
//   triangles), never the renderer's per-frame surfaces.
// - Pushed instances are baked with their world transform; bones, blend
//   shapes, render path and sort key are not used (skinned and morphing
//   descendants bake in their bind pose).
// - A pushed vertex that does not come out of the transform at the batch's
//   vertex size is a broken invariant: the program stops with "Vertex size
//   must match!".
// - `BatchContainerWrapper` is the mesh's mutex around its container; a copy
//   locks the source while it copies the map, and the copies share each
//   batch's data and material.

#include <cstdint>
#include <functional>
#include <span>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-math/aabb.hpp"

namespace kelvane_impl::scene::mesh {

using kelvane_material::MaterialResource;
using surface::SurfaceResource;

struct Batch {
    SurfaceResource data;
    MaterialResource material;
};

class BatchContainer final : public renderer::RenderDataBundleStorageTrait {
public:
    void push_triangles(renderer::DynamicSurfaceCache& cache,
                        std::span<const buffer::VertexAttributeDescriptor> layout,
                        const MaterialResource& material, RenderPath render_path, std::uint64_t sort_key,
                        kelvane_core::pool::Handle<node::Node> node_handle,
                        const std::function<void(buffer::VertexBufferRefMut&, buffer::TriangleBufferRefMut&)>&
                            append) override;
    void push(const SurfaceResource& data, const MaterialResource& material, RenderPath render_path,
              std::uint64_t sort_key, renderer::SurfaceInstanceData instance) override;

    // The box around every vertex position of every batch.
    kelvane_math::AxisAlignedBoundingBox bounding_box() const;

    kelvane_core::hash::HashMap<std::uint64_t, Batch> batches;
};

class BatchContainerWrapper {
public:
    using Guard = kelvane_core::sync::Mutex<BatchContainer>::MutexGuard;

    BatchContainerWrapper() = default;
    BatchContainerWrapper(const BatchContainerWrapper& other);
    BatchContainerWrapper& operator=(const BatchContainerWrapper& other);

    // The engine's time-limited lock.
    Guard lock() const { return container_.safe_lock(); }
    // Drops every batch.
    void clear() const { lock()->batches.clear(); }

private:
    mutable kelvane_core::sync::Mutex<BatchContainer> container_;
};

// The key of a batch: the layout (its length, then every descriptor) and the
// material's identity.
std::uint64_t batch_key(std::span<const buffer::VertexAttributeDescriptor> layout,
                        const MaterialResource& material);

// Grows the box by every vertex position: the first `Position` attribute of
// three floats; data without one adds nothing.
void add_positions(const buffer::VertexBuffer& vertices, kelvane_math::AxisAlignedBoundingBox& box);

using buffer::descriptors_of;

}  // namespace kelvane_impl::scene::mesh
