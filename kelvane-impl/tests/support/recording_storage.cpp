#include "kelvane-impl/tests/support/recording_storage.hpp"

#include "common/panic.hpp"

namespace kelvane_impl::testing {

void RecordingStorage::push_triangles(
    renderer::DynamicSurfaceCache&, std::span<const scene::mesh::buffer::VertexAttributeDescriptor> layout,
    const kelvane_material::MaterialResource& material, renderer::RenderPath render_path,
    std::uint64_t sort_key, kelvane_core::pool::Handle<scene::node::Node> node_handle,
    const std::function<void(scene::mesh::buffer::VertexBufferRefMut&,
                             scene::mesh::buffer::TriangleBufferRefMut&)>& append) {
    auto vertices = scene::mesh::buffer::VertexBuffer::new_with_layout(layout, 0, {});
    if (!vertices) common::panic("A pushed layout must be valid: " + vertices.error().to_string());
    RecordedTriangles recorded{{layout.begin(), layout.end()},
                               material,
                               render_path,
                               sort_key,
                               node_handle,
                               scene::mesh::surface::SurfaceData(std::move(*vertices), {})};
    {
        auto vertex_access = recorded.geometry.vertex_buffer.modify();
        auto triangle_access = recorded.geometry.geometry_buffer.modify();
        append(vertex_access, triangle_access);
    }
    calls_.emplace_back(std::move(recorded));
}

void RecordingStorage::push(const scene::mesh::surface::SurfaceResource& data,
                            const kelvane_material::MaterialResource& material,
                            renderer::RenderPath render_path, std::uint64_t sort_key,
                            renderer::SurfaceInstanceData instance) {
    calls_.emplace_back(RecordedPush{data, material, render_path, sort_key, std::move(instance)});
}

std::vector<const RecordedPush*> RecordingStorage::pushes() const {
    std::vector<const RecordedPush*> out;
    for (const RecordedCall& call : calls_) {
        if (const auto* push = std::get_if<RecordedPush>(&call)) out.push_back(push);
    }
    return out;
}

std::vector<const RecordedTriangles*> RecordingStorage::triangles() const {
    std::vector<const RecordedTriangles*> out;
    for (const RecordedCall& call : calls_) {
        if (const auto* piece = std::get_if<RecordedTriangles>(&call)) out.push_back(piece);
    }
    return out;
}

renderer::RenderContext RecordingStorage::context(const scene::graph::Graph& graph,
                                                  const renderer::ObserverInfo& observer,
                                                  const kelvane_core::sstorage::ImmutableString& pass_name) {
    return renderer::RenderContext{observer, *this, graph, pass_name, cache_};
}

}  // namespace kelvane_impl::testing
