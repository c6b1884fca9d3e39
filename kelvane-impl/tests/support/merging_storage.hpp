#pragma once
// A render-data storage that merges like the renderer's: one surface per
// material, layout and sort key, filled by every push_triangles call that
// shares them, emptied (keeping its room) by `start_frame`. After a first
// frame has grown the surfaces, drawing the same frame again allocates
// nothing of the storage's own, so a test or benchmark sees what the pushing
// node allocates. Instances pushed whole are only counted.
//
//   testing::MergingStorage storage;
//   storage.start_frame();
//   node.collect_render_data(context);   // context.storage is `storage`
//   storage.batches().size();

#include <cstdint>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::testing {

struct MergedBatch {
    std::vector<scene::mesh::buffer::VertexAttributeDescriptor> layout;
    kelvane_material::MaterialResource material;
    renderer::RenderPath render_path = renderer::RenderPath::Forward;
    std::uint64_t sort_key = 0;
    scene::mesh::surface::SurfaceData geometry;
};

class MergingStorage final : public renderer::RenderDataBundleStorageTrait {
public:
    void push_triangles(
        renderer::DynamicSurfaceCache&,
        std::span<const scene::mesh::buffer::VertexAttributeDescriptor> layout,
        const kelvane_material::MaterialResource& material, renderer::RenderPath render_path,
        std::uint64_t sort_key, kelvane_core::pool::Handle<scene::node::Node>,
        const std::function<void(scene::mesh::buffer::VertexBufferRefMut&,
                                 scene::mesh::buffer::TriangleBufferRefMut&)>& append) override {
        MergedBatch& batch = find_or_add(layout, material, render_path, sort_key);
        auto vertices = batch.geometry.vertex_buffer.modify();
        auto triangles = batch.geometry.geometry_buffer.modify();
        append(vertices, triangles);
    }
    void push(const scene::mesh::surface::SurfaceResource&, const kelvane_material::MaterialResource&,
              renderer::RenderPath, std::uint64_t, renderer::SurfaceInstanceData) override {
        ++instances_;
    }

    // Empties every batch's geometry, keeping the batches and their room.
    void start_frame() {
        for (MergedBatch& batch : batches_) {
            batch.geometry.vertex_buffer.modify().clear();
            batch.geometry.geometry_buffer.modify().clear();
        }
        instances_ = 0;
    }

    const std::vector<MergedBatch>& batches() const { return batches_; }
    std::size_t instances() const { return instances_; }

private:
    MergedBatch& find_or_add(std::span<const scene::mesh::buffer::VertexAttributeDescriptor> layout,
                             const kelvane_material::MaterialResource& material,
                             renderer::RenderPath render_path, std::uint64_t sort_key) {
        for (MergedBatch& batch : batches_) {
            if (batch.material == material && batch.render_path == render_path &&
                batch.sort_key == sort_key &&
                std::equal(layout.begin(), layout.end(), batch.layout.begin(), batch.layout.end()))
                return batch;
        }
        auto vertices = scene::mesh::buffer::VertexBuffer::new_with_layout(layout, 0, {});
        if (!vertices) common::panic("A pushed layout must be valid: " + vertices.error().to_string());
        batches_.push_back(MergedBatch{{layout.begin(), layout.end()},
                                       material,
                                       render_path,
                                       sort_key,
                                       scene::mesh::surface::SurfaceData(std::move(*vertices), {})});
        return batches_.back();
    }

    std::vector<MergedBatch> batches_;
    std::size_t instances_ = 0;
};

}  // namespace kelvane_impl::testing
