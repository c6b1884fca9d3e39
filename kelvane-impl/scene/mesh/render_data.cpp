// How a mesh hands its surfaces to a render-data storage: the tests that
// decide it is drawn at all, its sort key, one instance per surface (with
// skinning matrices and blend-shape weights), the per-frame merge of small
// surfaces, and the static batches drawn in place of the descendants.
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex_transform.hpp"

namespace kelvane_impl::scene::mesh {

using buffer::VertexAttributeUsage;
using renderer::RenderControlFlow;

namespace {

// Surfaces this large are drawn on their own: re-transforming them on the
// CPU every frame would cost more than the draw call merging saves.
constexpr std::uint32_t dynamic_batch_vertex_limit = 256;

// The bone's skinning matrix, or the identity for a bone that is gone.
glm::mat4 bone_matrix(const graph::Graph& graph, node::NodeHandle bone) {
    const node::Node* found = graph.try_get(bone);
    if (found == nullptr) return glm::mat4(1.0f);
    return found->base().global_transform * found->base().inv_bind_pose_transform;
}

}  // namespace

std::uint64_t sort_key(const glm::mat4& view_matrix, const glm::vec3& position) {
    const glm::vec4 view = view_matrix * glm::vec4(position, 1.0f);
    const float depth = view.w != 0.0f ? view.z / view.w : view.z;
    const auto k = common::saturating_cast<std::int64_t>(depth * 1000.0f);
    if (k == std::numeric_limits<std::int64_t>::min()) return 0;
    // Shifted so that unsigned order follows depth order.
    return static_cast<std::uint64_t>(k) +
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

void transform_vertex(const buffer::VertexViewMut& vertex, const glm::mat4& matrix) {
    VertexTransform::find(vertex.layout(), vertex.bytes().size()).apply(vertex, matrix);
}

renderer::RenderControlFlow Mesh::collect_render_data(renderer::RenderContext& context) {
    if (!base.render_mask->intersects(context.render_mask) || !base.global_visibility || !base.global_enabled)
        return RenderControlFlow::Continue;
    if (context.frustum != nullptr && *base.frustum_culling &&
        !context.frustum->is_intersects_aabb(world_bounding_box_))
        return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text()) && !*base.cast_shadows)
        return RenderControlFlow::Continue;

    const glm::mat4& global = base.global_transform;
    const std::uint64_t key = sort_key(context.observer_info.view_matrix, glm::vec3(global[3]));
    if (*batching_mode_ == BatchingMode::Static) return collect_batches(context, key);

    for (const Surface& surface : *surfaces_) {
        // The storage may lock a surface's data again to draw it, so a
        // surface drawn as it is is pushed once its data's lock is released.
        std::optional<std::pair<MaterialResource, renderer::SurfaceInstanceData>> direct_push;
        {
            auto locked = lock_loaded(*surface.data);
            if (!locked) continue;
            const surface::SurfaceData& data = locked->data;
            // Skinned surfaces are placed by their bone matrices alone.
            const glm::mat4 world = surface.bones->empty() ? global : glm::mat4(1.0f);
            const bool direct = *batching_mode_ == BatchingMode::None || !blend_shapes->empty() ||
                                !surface.bones->empty() ||
                                data.vertex_buffer.vertex_count() >= dynamic_batch_vertex_limit;
            if (!direct) {
                // Kept per thread: merging runs for every small surface of
                // every frame and should not allocate in a steady scene.
                thread_local std::vector<buffer::VertexAttributeDescriptor> layout;
                descriptors_of(data.vertex_buffer, layout);
                context.storage.push_triangles(
                    context.dynamic_surface_cache, layout, *surface.material, *render_path_, key,
                    base.self_handle,
                    [&](buffer::VertexBufferRefMut& vertices, buffer::TriangleBufferRefMut& triangles) {
                        append_transformed(data, world, vertices, triangles);
                    });
                continue;
            }
            MaterialResource material = *surface.material;
            if (data.blend_shapes_container && data.blend_shapes_container->blend_shape_storage) {
                // The storage texture belongs to the data, the material to
                // the surface: this frame's copy carries both.
                material = kelvane_material::deep_copy(*surface.material);
                auto header = material.untyped.lock();
                if (header->state.is_ok()) {
                    if (auto* copy = dynamic_cast<kelvane_material::Material*>(header->state.data()))
                        copy->bind(blend_shapes_property_name,
                                   *data.blend_shapes_container->blend_shape_storage);
                }
            }
            renderer::SurfaceInstanceData instance;
            instance.world_transform = world;
            instance.bone_matrices.reserve(surface.bones->size());
            for (const node::NodeHandle bone : *surface.bones)
                instance.bone_matrices.push_back(bone_matrix(context.graph, bone));
            instance.blend_shapes_weights.reserve(blend_shapes->size());
            for (const BlendShape& shape : *blend_shapes)
                instance.blend_shapes_weights.push_back(shape.weight / 100.0f);
            instance.node_handle = base.self_handle;
            direct_push.emplace(std::move(material), std::move(instance));
        }
        context.storage.push(*surface.data, direct_push->first, *render_path_, key,
                             std::move(direct_push->second));
    }
    return RenderControlFlow::Continue;
}

renderer::RenderControlFlow Mesh::collect_batches(renderer::RenderContext& context, std::uint64_t sort_key) {
    auto container = batch_container_.lock();
    if (container->batches.empty()) {
        if (!context.graph.is_valid_handle(base.self_handle)) common::panic("Handle must be valid!");
        // The bake asks every descendant as the renderer would, but into the
        // batches, without a frustum and whatever each one answers.
        renderer::RenderContext bake{
            context.observer_info,         *container, context.graph,       context.render_pass_name,
            context.dynamic_surface_cache, nullptr,    context.render_mask, context.elapsed_time};
        std::vector<node::NodeHandle> stack{base.self_handle};
        while (!stack.empty()) {
            const node::NodeHandle handle = stack.back();
            stack.pop_back();
            // The walk holds the graph for reading; collecting changes only
            // the nodes' own caches and batches.
            auto& found = const_cast<node::Node&>(context.graph[handle]);
            for (const node::NodeHandle child : found.base().children) stack.push_back(child);
            if (handle != base.self_handle) (void)found->collect_render_data(bake);
        }
        if (!container->batches.empty()) {
            // The batches are world-space geometry drawn with the identity:
            // the boxes culling reads are theirs, as they are.
            local_bounding_box_ = container->bounding_box();
            local_bounding_box_dirty = false;
            world_bounding_box_ = local_bounding_box_;
        }
    }
    for (const auto& [batch_key_value, batch] : container->batches) {
        renderer::SurfaceInstanceData instance;
        instance.node_handle = base.self_handle;
        context.storage.push(batch.data, batch.material, *render_path_, sort_key, std::move(instance));
    }
    return RenderControlFlow::Break;
}

}  // namespace kelvane_impl::scene::mesh
