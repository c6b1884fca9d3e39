#pragma once
// A render-data storage for tests: it keeps every call a node makes, in
// order, so a test can say what was drawn, with which instance data, and
// what geometry was merged. Each `push_triangles` call gets a surface of its
// own in the given layout, which the node's appending function fills, so a
// test reads the merged vertices exactly as that call wrote them. The
// renderer's surface cache is only passed through: nothing here uses it.
//
//   testing::RecordingStorage storage;
//   renderer::RenderContext context = storage.context(graph, observer, pass);
//   mesh.collect_render_data(context);
//   EXPECT_EQ(storage.pushes().size(), 1u);

#include <cstdint>
#include <variant>
#include <vector>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::testing {

struct RecordedPush {
    scene::mesh::surface::SurfaceResource data;
    kelvane_material::MaterialResource material;
    renderer::RenderPath render_path = renderer::RenderPath::Deferred;
    std::uint64_t sort_key = 0;
    renderer::SurfaceInstanceData instance;
};

struct RecordedTriangles {
    std::vector<scene::mesh::buffer::VertexAttributeDescriptor> layout;
    kelvane_material::MaterialResource material;
    renderer::RenderPath render_path = renderer::RenderPath::Deferred;
    std::uint64_t sort_key = 0;
    kelvane_core::pool::Handle<scene::node::Node> node_handle;
    // What the appending function wrote, in the given layout.
    scene::mesh::surface::SurfaceData geometry;
};

using RecordedCall = std::variant<RecordedPush, RecordedTriangles>;

class RecordingStorage final : public renderer::RenderDataBundleStorageTrait {
public:
    void push_triangles(
        renderer::DynamicSurfaceCache& cache,
        std::span<const scene::mesh::buffer::VertexAttributeDescriptor> layout,
        const kelvane_material::MaterialResource& material, renderer::RenderPath render_path,
        std::uint64_t sort_key, kelvane_core::pool::Handle<scene::node::Node> node_handle,
        const std::function<void(scene::mesh::buffer::VertexBufferRefMut&,
                                 scene::mesh::buffer::TriangleBufferRefMut&)>& append) override;
    void push(const scene::mesh::surface::SurfaceResource& data,
              const kelvane_material::MaterialResource& material, renderer::RenderPath render_path,
              std::uint64_t sort_key, renderer::SurfaceInstanceData instance) override;

    // Every call in order.
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // Only the pushes, or only the merged pieces, in order.
    std::vector<const RecordedPush*> pushes() const;
    std::vector<const RecordedTriangles*> triangles() const;
    void clear() { calls_.clear(); }

    // A context collecting into this storage for one observer and pass, with
    // no frustum and every render-mask bit.
    renderer::RenderContext context(const scene::graph::Graph& graph, const renderer::ObserverInfo& observer,
                                    const kelvane_core::sstorage::ImmutableString& pass_name);
    // The context keeps a reference to the observer: a temporary one would be
    // gone before the context is used.
    renderer::RenderContext context(const scene::graph::Graph& graph, renderer::ObserverInfo&& observer,
                                    const kelvane_core::sstorage::ImmutableString& pass_name) = delete;

private:
    std::vector<RecordedCall> calls_;
    renderer::cache::DynamicSurfaceCache cache_;
};

}  // namespace kelvane_impl::testing
