#include "kelvane-impl/resource/fbx/convert/convert.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/resource/fbx/convert/animation.hpp"
#include "kelvane-impl/resource/fbx/convert/materials.hpp"
#include "kelvane-impl/resource/fbx/convert/mesh.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"

namespace kelvane_impl::resource::fbx::convert {

namespace fs = std::filesystem;
namespace light = kelvane_impl::scene::light;
using error::fail;
using error::FbxError;
using error::FbxResult;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::task::Task;
using kelvane_impl::scene::base::BaseBuilder;
using kelvane_impl::scene::graph::Graph;
using kelvane_impl::scene::node::NodeHandle;
using scene::FbxLight;

FbxResult<void> write_bone_data(kelvane_impl::scene::mesh::surface::Surface& surface,
                                const std::map<NodeHandle, std::uint8_t>& bone_index) {
    namespace mesh = kelvane_impl::scene::mesh;
    // A surface without weights has nothing to write: a static mesh, or a
    // material slot no polygon uses, which leaves the surface empty.
    if (surface.vertex_weights.empty()) return {};
    auto data = surface.data->data_ref();
    auto& vertices = data.get_mut().vertex_buffer;
    if (vertices.vertex_count() != surface.vertex_weights.size()) return {};
    const auto weights_place = vertices.place_of<glm::vec4>(mesh::buffer::VertexAttributeUsage::BoneWeight);
    const auto indices_place =
        vertices.place_of<std::array<std::uint8_t, 4>>(mesh::buffer::VertexAttributeUsage::BoneIndices);
    if (!weights_place || !indices_place)
        return fail(
            FbxError::custom("A skinned surface made by the FBX import lacks bone weights or bone indices."));
    const auto write = vertices.modify();
    for (std::size_t i = 0; i < surface.vertex_weights.size(); ++i) {
        const auto& set = surface.vertex_weights[i];
        glm::vec4 weights(0.0f);
        std::array<std::uint8_t, 4> indices{};
        for (std::size_t k = 0; k < set.count; ++k) {
            const auto at = bone_index.find(set.weights[k].effector);
            if (at == bone_index.end()) return fail(FbxError::of(FbxError::Kind::UnableToFindBone));
            weights[static_cast<glm::length_t>(k)] = set.weights[k].value;
            indices[k] = at->second;
        }
        const auto view = write.get_mut(i);
        view->write_at(*weights_place, weights);
        view->write_at(*indices_place, indices);
    }
    return {};
}

namespace {

using ModelMap = std::map<Handle<FbxComponent>, NodeHandle>;

BaseBuilder model_base(const FbxModel& model) {
    const auto transform = kelvane_impl::scene::transform::TransformBuilder()
                               .with_local_position(model.translation)
                               .with_local_rotation(euler_rotation(model.rotation))
                               .with_local_scale(model.scale)
                               .with_pre_rotation(euler_rotation(model.pre_rotation))
                               .with_post_rotation(euler_rotation(model.post_rotation))
                               .with_rotation_offset(model.rotation_offset)
                               .with_rotation_pivot(model.rotation_pivot)
                               .with_scaling_offset(model.scaling_offset)
                               .with_scaling_pivot(model.scaling_pivot)
                               .build();
    return BaseBuilder()
        .with_name(model.name)
        .with_inv_bind_pose_transform(model.inv_bind_transform)
        .with_local_transform(transform);
}

FbxResult<NodeHandle> convert_light(BaseBuilder base, const FbxLight& fbx_light, Graph& graph) {
    auto base_light = light::BaseLightBuilder(std::move(base)).with_color(fbx_light.color);
    switch (fbx_light.light_type) {
        case 1:
            return light::directional::DirectionalLightBuilder(std::move(base_light)).build(graph);
        case 2:
            return light::spot::SpotLightBuilder(std::move(base_light))
                .with_hotspot_cone_angle(fbx_light.hotspot_cone_angle)
                .with_falloff_angle_delta(fbx_light.falloff_cone_angle_delta)
                .with_distance(fbx_light.radius)
                .with_shadow_bias(0.00005f)
                .with_cookie_texture(std::nullopt)
                .build(graph);
        default:
            return light::point::PointLightBuilder(std::move(base_light))
                .with_radius(fbx_light.radius)
                .with_shadow_bias(0.025f)
                .build(graph);
    }
}

FbxResult<NodeHandle> convert_model(const FbxScene& fbx, const FbxModel& model, Graph& graph,
                                    const MaterialMap& materials) {
    BaseBuilder base = model_base(model);
    if (!model.geoms.empty()) return convert_mesh(std::move(base), fbx, model, graph, materials);
    if (model.light.is_some()) {
        auto component = fbx.components().try_borrow(model.light);
        if (!component) return fail(FbxError::of(FbxError::Kind::InvalidPoolHandle));
        const auto* fbx_light = (*component)->as<FbxLight>();
        if (fbx_light == nullptr) return fail(FbxError::of(FbxError::Kind::UnexpectedType));
        return convert_light(std::move(base), *fbx_light, graph);
    }
    return kelvane_impl::scene::pivot::PivotBuilder(std::move(base)).build(graph);
}

bool is_ancestor_or_self(const Graph& graph, NodeHandle candidate, NodeHandle node) {
    for (NodeHandle up = node; up.is_some();) {
        if (up == candidate) return true;
        const auto* above = graph.try_get(up);
        if (above == nullptr) break;
        up = above->base().parent;
    }
    return false;
}

// Links every converted model under the node of its FBX parent model. A
// link that would put a node under its own descendant (models listed as
// each other's children) is left out.
void rebuild_hierarchy(const FbxScene& fbx, const ModelMap& models, Graph& graph) {
    for (const auto& [handle, node] : models) {
        const FbxModel& model = *fbx.components().borrow(handle).as<FbxModel>();
        for (const auto child : model.children) {
            const auto child_node = models.find(child);
            if (child_node == models.end()) continue;
            if (is_ancestor_or_self(graph, child_node->second, node)) {
                Log::writeln(
                    MessageKind::Warning,
                    fmt::format("FBX: model {} cannot be a child of its descendant {}; it stays where it is",
                                graph[child_node->second].base().name().text(),
                                graph[node].base().name().text()));
                continue;
            }
            graph.link_nodes(child_node->second, node);
        }
    }
}

// The bone handles of the surfaces' weights become the bone nodes; each
// surface lists its bones and its vertices carry indices into that list.
FbxResult<void> remap_bones(NodeHandle mesh_node, const ModelMap& models, Graph& graph) {
    namespace mesh = kelvane_impl::scene::mesh;
    auto* mesh_kind = graph[mesh_node].cast_mut<mesh::Mesh>();
    if (mesh_kind == nullptr) return {};
    const std::string mesh_name(graph[mesh_node].base().name().text());
    // The bones in the order first met, with their positions: a file may
    // name many bones, and a lookup per weight must not scan them all.
    std::vector<NodeHandle> bones;
    std::set<NodeHandle> known;
    std::map<NodeHandle, std::uint8_t> bone_index;
    for (mesh::surface::Surface& surface : mesh_kind->surfaces_mut()) {
        for (auto& set : surface.vertex_weights) {
            for (std::size_t k = 0; k < set.count; ++k) {
                const NodeHandle placeholder = set.weights[k].effector;
                const auto found =
                    models.find(Handle<FbxComponent>(placeholder.index, placeholder.generation));
                if (found == models.end())
                    return fail(FbxError::of(FbxError::Kind::UnableToRemapModelToNode));
                set.weights[k].effector = found->second;
                if (known.insert(found->second).second) bones.push_back(found->second);
            }
        }
        if (bones.size() > max_surface_bones)
            return fail(
                FbxError::custom(fmt::format("mesh {} is skinned by {} bones, at most {} fit a surface",
                                             mesh_name, bones.size(), max_surface_bones)));
        surface.bones.set_value_and_mark(bones);
        for (std::size_t i = bone_index.size(); i < bones.size(); ++i)
            bone_index.emplace(bones[i], static_cast<std::uint8_t>(i));

        if (auto written = write_bone_data(surface, bone_index); !written) return written;
    }
    return {};
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    const auto elapsed = std::chrono::steady_clock::now() - since;
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

Task<FbxResult<void>> convert(const FbxScene& fbx, kelvane_resource::ResourceManager manager,
                              kelvane_impl::scene::Scene& target, fs::path model_path,
                              model::ModelImportOptions options) {
    kelvane_impl::scene::animation::Animation animation;
    animation.set_name(kelvane_core::sstorage::ImmutableString("Animation"));

    auto materials = co_await create_materials(fbx, manager, model_path, options);
    if (!materials) co_return fail(materials.error());

    Graph& graph = target.graph;
    ModelMap models;
    for (auto [handle, component] : fbx.components().pairs()) {
        const auto* model = component.as<FbxModel>();
        if (model == nullptr) continue;
        auto node = convert_model(fbx, *model, graph, *materials);
        if (!node) co_return fail(node.error());
        add_model_tracks(fbx, *model, *node, animation);
        refit_animation_length(animation);
        models.emplace(handle, *node);
    }

    const bool animated = !animation.tracks_data().data_ref()->tracks.empty();
    if (animated) {
        kelvane_impl::scene::animation::AnimationContainer container;
        container.add(std::move(animation));
        kelvane_impl::scene::animation::AnimationPlayerBuilder(BaseBuilder().with_name("AnimationPlayer"))
            .with_animations(std::move(container))
            .build(graph);
    }

    rebuild_hierarchy(fbx, models, graph);
    graph.update_hierarchical_data_for(graph.root());

    for (const auto& [handle, node] : models) {
        if (auto r = remap_bones(node, models, graph); !r) co_return fail(r.error());
    }
    co_return FbxResult<void>{};
}

Task<FbxResult<void>> load_to_scene(kelvane_impl::scene::Scene& target,
                                    std::shared_ptr<kelvane_resource::ResourceIo> io,
                                    kelvane_resource::ResourceManager manager, fs::path path,
                                    model::ModelImportOptions options) {
    const auto start = std::chrono::steady_clock::now();
    Log::writeln(MessageKind::Information,
                 fmt::format("Trying to load {}", common::debug_quoted(path.string())));

    std::uint64_t parsing_ms = 0;
    std::uint64_t prepare_ms = 0;
    std::uint64_t conversion_ms = 0;
    // A file that asks for more memory than there is ends as its own error,
    // told to whoever waits for the model, not as a dropped load.
    bool out_of_memory = false;
    try {
        const auto parsing_start = std::chrono::steady_clock::now();
        auto document = co_await document::FbxDocument::load(path, std::move(io));
        if (!document) co_return fail(document.error());
        parsing_ms = elapsed_ms(parsing_start);

        const auto prepare_start = std::chrono::steady_clock::now();
        auto fbx = FbxScene::build(document->nodes());
        if (!fbx) co_return fail(fbx.error());
        prepare_ms = elapsed_ms(prepare_start);

        const auto conversion_start = std::chrono::steady_clock::now();
        if (auto r = co_await convert(*fbx, manager, target, path, std::move(options)); !r)
            co_return fail(r.error());
        conversion_ms = elapsed_ms(conversion_start);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (out_of_memory) co_return fail(FbxError::custom(document::out_of_memory_text));

    Log::writeln_lines(
        MessageKind::Information,
        {fmt::format("FBX {} loaded in {} ms", common::debug_quoted(path.string()), elapsed_ms(start)),
         fmt::format("\t- Parsing - {} ms", parsing_ms), fmt::format("\t- DOM Prepare - {} ms", prepare_ms),
         fmt::format("\t- Conversion - {} ms", conversion_ms)});

    // Instances of a model find their nodes by name: a name seen twice
    // leaves one of the two unmatched.
    std::unordered_set<std::string> seen;
    for (auto [handle, node] : target.graph.pool().pairs()) {
        std::string name(node.base().name().text());
        if (seen.insert(name).second) continue;
        Log::writeln(
            MessageKind::Error,
            fmt::format("A node with existing name {} was found during the load of {} resource! Do **NOT "
                        "IGNORE** this message, please fix names in your model, otherwise engine won't be "
                        "able to correctly restore data from your resource!",
                        name, path.string()));
    }
    co_return FbxResult<void>{};
}

Task<FbxResult<kelvane_impl::scene::Scene>> load_scene(std::shared_ptr<kelvane_resource::ResourceIo> io,
                                                       kelvane_resource::ResourceManager manager,
                                                       fs::path path, model::ModelImportOptions options) {
    auto target = kelvane_impl::scene::Scene::create();
    const fs::path name = path.filename();
    if (!name.empty() && name != "." && name != "..")
        target.graph[target.graph.root()].base_mut().set_name(common::lossy_utf8(name.string()));
    if (auto r = co_await load_to_scene(target, std::move(io), std::move(manager), std::move(path),
                                        std::move(options));
        !r)
        co_return fail(r.error());
    co_return std::move(target);
}

}  // namespace kelvane_impl::resource::fbx::convert
