#pragma once
// The data types nodes hand the renderer when it collects a scene for one
// observer (a camera, a probe face, a shadow-casting light): what the
// renderer knows of the observer, the context every node's
// `collect_render_data` receives, the push interface nodes draw through and
// one drawn instance of a surface. Declarations only: the renderer's bundle
// storage implements them.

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
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-math/frustum.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::renderer {

namespace cache {
class DynamicSurfaceCache;
}  // namespace cache
// The per-frame merged surfaces live with the other caches; nodes name them
// from here.
using cache::DynamicSurfaceCache;
struct VertexAttributeDescriptor;
struct VertexBuffer;
struct TriangleBuffer;
class SurfaceResourceRef;
class MaterialResourceRef;

// Which pass draws a bundle.
enum class RenderPath : std::uint32_t { Deferred = 0, Forward = 1 };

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
    // material, sort key and path: `append` receives its vertex and triangle
    // buffers.
    virtual void push_triangles(DynamicSurfaceCache& cache, std::span<const VertexAttributeDescriptor> layout,
                                const MaterialResourceRef& material, RenderPath render_path,
                                std::uint64_t sort_key,
                                kelvane_core::pool::Handle<scene::node::Node> node_handle,
                                const std::function<void(VertexBuffer&, TriangleBuffer&)>& append) = 0;
    // Adds an instance to the bundle of the same surface data, material and path.
    virtual void push(const SurfaceResourceRef& data, const MaterialResourceRef& material,
                      RenderPath render_path, std::uint64_t sort_key, SurfaceInstanceData instance) = 0;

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
