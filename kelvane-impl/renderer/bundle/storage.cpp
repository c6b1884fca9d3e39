#include "kelvane-impl/renderer/bundle/storage.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::renderer::bundle {

using kelvane_core::hash::FastHasher;
using scene::light::BaseLight;
using scene::light::LightOccluderShape;

namespace {

// Short lists (the usual case) sort fastest by insertion.
constexpr std::size_t bundle_insertion_sort_limit = 20;

void hash_bundle_layout(FastHasher& h, std::span<const VertexAttributeDescriptor> layout) {
    h.write_u64(layout.size());
    for (const VertexAttributeDescriptor& a : layout) {
        h.write_u8(static_cast<std::uint8_t>(a.usage));
        h.write_u8(static_cast<std::uint8_t>(a.data_type));
        h.write_u8(a.size);
        h.write_u8(a.divisor);
        h.write_u8(a.shader_location);
        h.write_u8(a.normalized ? 1 : 0);
    }
}

std::uint64_t resource_identity_bits(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::uint64_t push_key_hash(const void* material, const void* data, RenderPath path) {
    FastHasher h;
    h.write_u64(resource_identity_bits(material));
    h.write_u64(resource_identity_bits(data));
    h.write_u32(static_cast<std::uint32_t>(path));
    return h.finish();
}

// Without a sort index: the key of the dynamic surface pool.
std::uint64_t generated_key_hash(const void* material, std::span<const VertexAttributeDescriptor> layout,
                                 std::optional<std::uint64_t> sort_index, RenderPath path) {
    FastHasher h;
    h.write_u64(resource_identity_bits(material));
    hash_bundle_layout(h, layout);
    if (sort_index) h.write_u64(*sort_index);
    h.write_u32(static_cast<std::uint32_t>(path));
    return h.finish();
}

LightSourceKind light_kind_of(const scene::node::Node& node) {
    if (const auto* spot = node.cast<scene::light::spot::SpotLight>()) {
        return light_source_kind::Spot{spot->full_cone_angle(), *spot->hotspot_cone_angle, *spot->distance,
                                       *spot->shadow_bias, *spot->cookie_texture};
    }
    if (const auto* point = node.cast<scene::light::point::PointLight>()) {
        return light_source_kind::Point{*point->radius, *point->shadow_bias};
    }
    if (const auto* sun = node.cast<scene::light::directional::DirectionalLight>()) {
        return light_source_kind::Directional{*sun->csm_options};
    }
    return light_source_kind::Other{};
}

LightSource copy_light_source(const scene::graph::NodePool& nodes, NodeHandle handle,
                              const scene::node::Node& node, const BaseLight& light) {
    const scene::base::Base& base = node.base();
    const glm::mat4& m = base.global_transform;
    LightSource out;
    out.handle = handle;
    out.kind = light_kind_of(node);
    out.global_transform = m;
    out.position = glm::vec3(m[3]);
    out.up_vector = glm::vec3(m[1]);
    out.side_vector = glm::vec3(m[0]);
    out.look_vector = glm::vec3(m[2]);
    out.local_scale = *base.local_transform().local_scale();
    out.color = *light.color;
    out.intensity = *light.intensity;
    out.specular = *light.specular;
    out.relief = *light.relief;
    out.scatter = *light.scatter;
    out.scatter_enabled = *light.scatter_enabled;
    out.cast_shadows = *base.cast_shadows;
    const auto& occluders = *light.occluders();
    out.box_occluders = occluders_into_unit(nodes, occluders, LightOccluderShape::Box);
    out.cylinder_occluders = occluders_into_unit(nodes, occluders, LightOccluderShape::Cylinder);
    return out;
}

// The world box of the unit cube [−0.5, 0.5]³ under the probe's transform,
// faces included.
bool probe_holds(const glm::mat4& m, const glm::vec3& point) {
    for (int axis = 0; axis < 3; ++axis) {
        float low = m[3][axis];
        float high = m[3][axis];
        for (int column = 0; column < 3; ++column) {
            const float half = 0.5f * m[column][axis];
            low += std::min(-half, half);
            high += std::max(-half, half);
        }
        if (point[axis] < low || point[axis] > high) return false;
    }
    return true;
}

// The verdicts of one LOD group: a later level overrides an earlier one.
void apply_lod_group(const scene::graph::NodePool& nodes, const scene::base::LodGroup& group,
                     const ObserverInfo& observer, std::vector<std::uint8_t>& visible) {
    for (const scene::base::LevelOfDetail& level : group.levels) {
        for (const NodeHandle object : level.objects) {
            const auto found = nodes.try_borrow(object);
            if (!found) continue;
            const glm::vec3 position((*found)->base().global_transform[3]);
            const float distance = glm::distance(position, observer.observer_position);
            visible[object.index] = level.is_visible_at(distance, observer.z_near, observer.z_far) ? 1 : 0;
        }
    }
}

}  // namespace

std::optional<std::size_t> RenderDataBundleStorage::find_bundle(
    std::uint64_t hash, const void* material, const void* data,
    std::span<const VertexAttributeDescriptor> layout, std::uint64_t sort_index,
    RenderPath render_path) const {
    const auto found = bundle_index_.find(hash);
    if (found == bundle_index_.end()) return std::nullopt;
    for (const std::size_t index : found->second) {
        const BundleKey& key = keys_[index];
        if (key.material != material || key.data != data || key.render_path != render_path) continue;
        // A stored surface's bundle is found whatever the sort index.
        if (data == nullptr && (key.sort_index != sort_index || !std::ranges::equal(key.layout, layout)))
            continue;
        return index;
    }
    return std::nullopt;
}

std::size_t RenderDataBundleStorage::add_bundle(std::uint64_t hash, BundleKey key, RenderDataBundle bundle) {
    const std::size_t index = bundles.size();
    bundles.push_back(std::move(bundle));
    keys_.push_back(std::move(key));
    bundle_index_[hash].push_back(index);
    return index;
}

void RenderDataBundleStorage::push(const SurfaceResource& data, const MaterialResource& material,
                                   RenderPath render_path, std::uint64_t sort_index,
                                   SurfaceInstanceData instance) {
    const void* material_id = material.untyped.identity();
    const void* data_id = data.untyped.identity();
    const std::uint64_t hash = push_key_hash(material_id, data_id, render_path);
    std::optional<std::size_t> index = find_bundle(hash, material_id, data_id, {}, sort_index, render_path);
    if (!index) {
        index = add_bundle(hash, BundleKey{material_id, data_id, {}, sort_index, render_path},
                           RenderDataBundle{{}, data, material, sort_index, render_path});
    }
    bundles[*index].instances.push_back(std::move(instance));
}

void RenderDataBundleStorage::push_triangles(
    DynamicSurfaceCache& cache, std::span<const VertexAttributeDescriptor> layout,
    const MaterialResource& material, RenderPath render_path, std::uint64_t sort_index,
    NodeHandle node_handle, const std::function<void(VertexBufferRefMut&, TriangleBufferRefMut&)>& append) {
    const void* material_id = material.untyped.identity();
    const std::uint64_t hash = generated_key_hash(material_id, layout, sort_index, render_path);
    std::optional<std::size_t> index =
        find_bundle(hash, material_id, nullptr, layout, sort_index, render_path);
    if (!index) {
        const std::uint64_t surface_key = generated_key_hash(material_id, layout, std::nullopt, render_path);
        SurfaceInstanceData instance;
        instance.node_handle = node_handle;
        RenderDataBundle made{
            {}, cache.get_or_create(surface_key, layout), material, sort_index, render_path};
        made.instances.push_back(std::move(instance));
        index = add_bundle(
            hash, BundleKey{material_id, nullptr, {layout.begin(), layout.end()}, sort_index, render_path},
            std::move(made));
    }
    // The surface's lock is held only while the pusher appends.
    auto surface = bundles[*index].data.data_ref();
    auto vertices = surface.get_mut().vertex_buffer.modify();
    auto triangles = surface.get_mut().geometry_buffer.modify();
    append(vertices, triangles);
}

void RenderDataBundleStorage::sort_bundles() {
    if (bundles.size() < 2) return;
    std::vector<std::size_t> order(bundles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto earlier = [this](std::size_t a, std::size_t b) {
        return bundles[a].sort_index < bundles[b].sort_index;
    };
    if (order.size() <= bundle_insertion_sort_limit) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            for (std::size_t j = i; j > 0 && earlier(order[j], order[j - 1]); --j)
                std::swap(order[j], order[j - 1]);
        }
    } else {
        std::sort(order.begin(), order.end(), earlier);
    }
    std::vector<RenderDataBundle> sorted_bundles;
    std::vector<BundleKey> sorted_keys;
    sorted_bundles.reserve(bundles.size());
    sorted_keys.reserve(bundles.size());
    for (const std::size_t from : order) {
        sorted_bundles.push_back(std::move(bundles[from]));
        sorted_keys.push_back(std::move(keys_[from]));
    }
    bundles = std::move(sorted_bundles);
    keys_ = std::move(sorted_keys);
    // The index follows the bundles to their new places.
    std::vector<std::size_t> place(order.size());
    for (std::size_t to = 0; to < order.size(); ++to) place[order[to]] = to;
    for (auto& [hash, indices] : bundle_index_) {
        for (std::size_t& index : indices) index = place[index];
    }
}

RenderDataBundleStorage RenderDataBundleStorage::from_graph(scene::graph::Graph& graph,
                                                            scene::graph::physics::BitMask render_mask,
                                                            const ObserverInfo& observer_info,
                                                            const ImmutableString& render_pass_name,
                                                            bool collect_lights, float elapsed_time,
                                                            DynamicSurfaceCache& dynamic_surfaces) {
    const scene::graph::NodePool& nodes = graph.pool();
    RenderDataBundleStorage storage(observer_info);
    storage.bundles.reserve(nodes.alive_count());
    storage.keys_.reserve(nodes.alive_count());
    storage.bundle_index_.reserve(nodes.alive_count());

    // A view-projection no frustum can be made of (a degenerate camera)
    // still culls against a sane one.
    const kelvane_math::Frustum frustum = kelvane_math::Frustum::from_view_projection_matrix(
                                              observer_info.projection_matrix * observer_info.view_matrix)
                                              .value_or(kelvane_math::Frustum());

    std::vector<std::uint8_t> lod_visible(nodes.record_count(), 1);
    for (const auto& [handle, node] : nodes.pairs()) {
        const scene::base::Base& base = node.base();
        if (base.lod_group->has_value()) apply_lod_group(nodes, **base.lod_group, observer_info, lod_visible);
        if (const auto* probe = node.cast<scene::probe::ReflectionProbe>()) {
            if (probe_holds(base.global_transform, observer_info.observer_position))
                storage.environment_map = probe->render_target;
        }
        if (!collect_lights) continue;
        const BaseLight* light =
            node->query_component_ref(kelvane_core::reflect::type_id_of<BaseLight>).get<BaseLight>();
        if (light == nullptr || !base.global_visibility || !base.global_enabled) continue;
        if (!frustum.is_intersects_aabb(node->world_bounding_box())) continue;
        storage.light_sources.push_back(copy_light_source(nodes, handle, node, *light));
    }

    RenderContext context{observer_info,    storage,  graph,       render_pass_name,
                          dynamic_surfaces, &frustum, render_mask, elapsed_time};
    // Depth first, each node before its children and the children in order;
    // a stack, not recursion: scene files decide how deep a graph goes.
    std::vector<NodeHandle> stack;
    if (graph.root().is_some()) stack.push_back(graph.root());
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        if (lod_visible[handle.index] == 0) continue;
        scene::node::Node& node = graph[handle];
        if (node->collect_render_data(context) == RenderControlFlow::Break) continue;
        const auto& children = node.base().children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
    }

    storage.sort_bundles();
    return storage;
}

std::vector<glm::mat4> occluders_into_unit(const scene::graph::NodePool& nodes,
                                           std::span<const scene::light::LightOccluder> occluders,
                                           LightOccluderShape shape) {
    std::vector<glm::mat4> out;
    for (const scene::light::LightOccluder& occluder : occluders) {
        if (occluder.shape != shape) continue;
        const auto found = nodes.try_borrow(occluder.node);
        if (!found) continue;
        const glm::mat4 m = (*found)->base().global_transform * occluder.local;
        if (std::abs(glm::determinant(glm::mat3(m))) < 1e-9f) continue;
        const float det = glm::determinant(m);
        if (det == 0.0f || !std::isfinite(det)) continue;
        if (out.empty()) out.reserve(4);
        out.push_back(glm::inverse(m));
    }
    return out;
}

}  // namespace kelvane_impl::renderer::bundle
