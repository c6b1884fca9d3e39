#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"

namespace kelvane_impl::scene::mesh::vertex {

void push_sprite_quad(renderer::RenderContext& context, const kelvane_material::MaterialResource& material,
                      std::uint64_t sort_key, kelvane_core::pool::Handle<node::Node> node_handle,
                      const std::array<SpriteVertex, 4>& vertices,
                      const std::array<kelvane_math::TriangleDefinition, 2>& triangles) {
    // Two references only: the fill function stays inside std::function's
    // own storage instead of a heap block per quad.
    const auto* quad_vertices = &vertices;
    const auto* quad_triangles = &triangles;
    context.storage.push_triangles(
        context.dynamic_surface_cache, SpriteVertex::layout(), material, RenderPath::Forward, sort_key,
        node_handle,
        [quad_vertices, quad_triangles](buffer::VertexBufferRefMut& out_vertices,
                                        buffer::TriangleBufferRefMut& out_triangles) {
            const std::uint32_t offset = out_vertices.buffer().vertex_count();
            // The storage keys its batches on the layout, so the vertices fit.
            if (!out_vertices.push_vertices(std::span<const SpriteVertex>(*quad_vertices))) return;
            out_triangles.push_triangles_iter_with_offset(offset, *quad_triangles);
        });
}

}  // namespace kelvane_impl::scene::mesh::vertex
