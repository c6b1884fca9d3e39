#pragma once
// The data types nodes hand the renderer when it collects a scene for one
// observer (a camera, a probe face, a shadow-casting light): what the
// renderer knows of the observer, the context every node's
// `collect_render_data` receives, the push interface nodes draw through and
// one drawn instance of a surface. Declarations only: the renderer's bundle
// storage implements them, and so does a mesh's static batch container
// (mesh/batch.hpp), which bakes its descendants through the same calls.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-impl/scene/graph/physics/bit_mask.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-impl/scene/mesh/render_path.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::renderer::cache {
class DynamicSurfaceCache;
}  // namespace kelvane_impl::renderer::cache

namespace kelvane_impl::renderer {

using cache::DynamicSurfaceCache;
using kelvane_material::MaterialResource;
using scene::mesh::RenderPath;
using scene::mesh::buffer::TriangleBufferRefMut;
using scene::mesh::buffer::VertexAttributeDescriptor;
using scene::mesh::buffer::VertexBufferRefMut;
using scene::mesh::surface::SurfaceResource;

// What `collect_render_data` tells the renderer: go on into the node's
// children, or skip them.
enum class RenderControlFlow : std::uint8_t { Continue = 0, Break = 1 };

struct ObserverInfo {
    glm::mat4 view_matrix{1.0f};
    glm::mat4 projection_matrix{1.0f};
    // projection × view.
    glm::mat4 view_projection_matrix{1.0f};
    glm::vec3 observer_position{0.0f};
    float z_near = 0.0f;
    float z_far = 0.0f;
};

// One drawn instance of a surface.
struct SurfaceInstanceData {
    glm::mat4 world_transform{1.0f};
    std::vector<glm::mat4> bone_matrices;
    // The mesh's weights divided by 100.
    std::vector<float> blend_shapes_weights;
    kelvane_graphics::ElementRange element_range = kelvane_graphics::element_range::Full{};
    kelvane_core::pool::Handle<scene::node::Node> node_handle;
};

// Where nodes push their draw data: the renderer's bundle storage, and the
// mesh's static batches, which collect with the same calls.
class RenderDataBundleStorageTrait {
public:
    virtual ~RenderDataBundleStorageTrait() = default;

    // Appends triangles to this frame's merged surface for the layout,
    // material, sort key and path: `append` receives write accesses to its
    // vertex and triangle buffers (each counts one modification when it ends).
    virtual void push_triangles(
        DynamicSurfaceCache& cache, std::span<const VertexAttributeDescriptor> layout,
        const MaterialResource& material, RenderPath render_path, std::uint64_t sort_key,
        kelvane_core::pool::Handle<scene::node::Node> node_handle,
        const std::function<void(VertexBufferRefMut&, TriangleBufferRefMut&)>& append) = 0;
    // Adds an instance to the bundle of the same surface data, material and path.
    virtual void push(const SurfaceResource& data, const MaterialResource& material, RenderPath render_path,
                      std::uint64_t sort_key, SurfaceInstanceData instance) = 0;

protected:
    RenderDataBundleStorageTrait() = default;
    RenderDataBundleStorageTrait(const RenderDataBundleStorageTrait&) = default;
    RenderDataBundleStorageTrait& operator=(const RenderDataBundleStorageTrait&) = default;
};

// Handed to every node's `collect_render_data`; lives for one collection.
struct RenderContext {
    const ObserverInfo& observer_info;
    RenderDataBundleStorageTrait& storage;
    const scene::graph::Graph& graph;
    const kelvane_core::sstorage::ImmutableString& render_pass_name;
    DynamicSurfaceCache& dynamic_surface_cache;
    const kelvane_math::Frustum* frustum = nullptr;
    scene::graph::physics::BitMask render_mask = scene::graph::physics::BitMask::all();
    float elapsed_time = 0.0f;
};

}  // namespace kelvane_impl::renderer
