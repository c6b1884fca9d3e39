#pragma once
// What one observer (a camera, a probe face, a shadow-casting light) sees of
// a scene: the flat list of draw batches, the render data bundles, and the
// lights that may reach it. `RenderDataBundleStorage::from_graph` walks the
// scene graph once per observer and pass; nodes push into the storage while
// they are visited, and the passes that draw read the result and drop it.
//
//   DynamicSurfaceCache surfaces;
//   auto storage = RenderDataBundleStorage::from_graph(graph, BitMask::all(), observer,
//                                                      ImmutableString("GBuffer"), true, 0.0f, surfaces);
//   for (const RenderDataBundle& bundle : storage.bundles) ...
//
// What callers may rely on:
// - A bundle is one material drawn over one surface on one render path, with
//   its instances in push order. `push` groups by the identities of the
//   material and surface resources (not their contents) and the path; the
//   bundle keeps the sort index of the push that made it. `push_triangles`
//   groups by material, vertex layout, sort index and path, and every such
//   group is one world-space surface of the frame, filled by each pusher in
//   turn. Keys are compared whole: two keys whose hashes meet never share a
//   bundle.
// - After `from_graph` the bundles are in ascending order of sort index
//   (equal indices in no defined order) and the lights in pool order.
// - The walk skips, with its whole subtree, a node that a level of detail
//   hides from this observer and the children of a node that answers
//   `Break`; everything else (visibility, masks, frustum) is the node's own
//   decision.
// - Lights are copied only when asked for: globally visible and enabled
//   lights whose world box meets the frustum. Their render masks are not
//   looked at: a light lights whatever the observer draws.
// - The environment map is the cube of the last probe in pool order whose
//   box holds the observer, faces included.
//
// Render thread only; a surface is locked only while a pusher fills it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/light/base_light.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::renderer::bundle {

using kelvane_core::color::Color;
using kelvane_core::sstorage::ImmutableString;
using kelvane_texture::texture_resource::TextureResource;
using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

// One draw batch: one material over one surface on one render path.
struct RenderDataBundle {
    std::vector<SurfaceInstanceData> instances;  // in push order
    SurfaceResource data;
    MaterialResource material;
    std::uint64_t sort_index = 0;
    RenderPath render_path = RenderPath::Deferred;
};

namespace light_source_kind {
struct Spot {
    float full_cone_angle = 0.0f;  // rad: hotspot plus falloff
    float hotspot_cone_angle = 0.0f;
    float distance = 0.0f;
    float shadow_bias = 0.0f;
    std::optional<TextureResource> cookie_texture;
};
struct Point {
    float radius = 0.0f;
    float shadow_bias = 0.0f;
};
struct Directional {
    scene::light::directional::CsmOptions csm_options;
};
// A light component on a node of none of the three kinds: lit by no pass.
struct Other {};
}  // namespace light_source_kind

using LightSourceKind = std::variant<light_source_kind::Spot, light_source_kind::Point,
                                     light_source_kind::Directional, light_source_kind::Other>;

// One light that may reach the observer, copied out of its node.
struct LightSource {
    NodeHandle handle;
    LightSourceKind kind = light_source_kind::Other{};
    glm::mat4 global_transform{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 up_vector{0.0f};    // the Y column, not normalised
    glm::vec3 side_vector{0.0f};  // the X column
    glm::vec3 look_vector{0.0f};  // the Z column
    glm::vec3 local_scale{1.0f};
    Color color{255, 255, 255, 255};
    float intensity = 1.0f;
    float specular = 1.0f;
    float relief = 1.0f;
    glm::vec3 scatter{0.0f};
    bool scatter_enabled = false;
    bool cast_shadows = false;
    // World space into each occluder's unit shape.
    std::vector<glm::mat4> box_occluders;
    std::vector<glm::mat4> cylinder_occluders;
};

class RenderDataBundleStorage final : public RenderDataBundleStorageTrait {
public:
    // An empty storage for the observer, to push into by hand.
    explicit RenderDataBundleStorage(ObserverInfo observer_info = {}) : observer_info(observer_info) {}

    // The collection of a scene for one observer and pass (header comment).
    static RenderDataBundleStorage from_graph(scene::graph::Graph& graph,
                                              scene::graph::physics::BitMask render_mask,
                                              const ObserverInfo& observer_info,
                                              const ImmutableString& render_pass_name, bool collect_lights,
                                              float elapsed_time, DynamicSurfaceCache& dynamic_surfaces);

    void push_triangles(
        DynamicSurfaceCache& cache, std::span<const VertexAttributeDescriptor> layout,
        const MaterialResource& material, RenderPath render_path, std::uint64_t sort_index,
        NodeHandle node_handle,
        const std::function<void(VertexBufferRefMut&, TriangleBufferRefMut&)>& append) override;
    void push(const SurfaceResource& data, const MaterialResource& material, RenderPath render_path,
              std::uint64_t sort_index, SurfaceInstanceData instance) override;

    // Puts the bundles in ascending order of sort index, as `from_graph`
    // leaves them. Later pushes still find their bundles.
    void sort_bundles();

    std::vector<RenderDataBundle> bundles;
    std::vector<LightSource> light_sources;  // pool order
    // The cube of the probe around the observer.
    std::optional<TextureResource> environment_map;
    ObserverInfo observer_info;

private:
    // What makes two pushes one bundle; the layout only for generated geometry.
    struct BundleKey {
        const void* material = nullptr;
        const void* data = nullptr;  // null for generated geometry
        std::vector<VertexAttributeDescriptor> layout;
        std::uint64_t sort_index = 0;
        RenderPath render_path = RenderPath::Deferred;
    };

    // The bundle of the key, or none. `hash` is the key's.
    std::optional<std::size_t> find_bundle(std::uint64_t hash, const void* material, const void* data,
                                           std::span<const VertexAttributeDescriptor> layout,
                                           std::uint64_t sort_index, RenderPath render_path) const;
    std::size_t add_bundle(std::uint64_t hash, BundleKey key, RenderDataBundle bundle);

    // Parallel to `bundles`.
    std::vector<BundleKey> keys_;
    // Key hash to every bundle of that hash.
    kelvane_core::hash::HashMap<std::uint64_t, std::vector<std::size_t>> bundle_index_;
};

// For each occluder of the shape whose node is alive, in list order: the
// inverse of (the node's global transform × the occluder's local matrix);
// an occluder whose matrix is singular (|det of its 3 × 3 part| < 1e−9, or
// no inverse) is left out.
std::vector<glm::mat4> occluders_into_unit(const scene::graph::NodePool& nodes,
                                           std::span<const scene::light::LightOccluder> occluders,
                                           scene::light::LightOccluderShape shape);

}  // namespace kelvane_impl::renderer::bundle
