#include "client/scene/looks/track_looks.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/scene/looks/cleared.hpp"
#include "client/scene/looks/helpers.hpp"
#include "client/scene/looks/paint.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/scenery/world.hpp"
#include "game/track/node_name.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene::surface_look {

namespace {

namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;

constexpr std::string_view log_target = "velarkin_client::map_render";

// The painted colours keep their own material: their look is their colour.
bool is_painted_colour(std::string_view lowered) {
    constexpr std::array<std::string_view, 5> names{"metal_red", "metal_blue", "metal_green", "paint_white",
                                                    "paint_yellow"};
    for (const std::string_view n : names)
        if (lowered == n) return true;
    return false;
}

struct LookPass {
    std::string_view map;
    const game::scenery::SurfaceMaterials& names;
    const Cleared& cleared;
    DetailShaders shaders;
    std::map<std::uint64_t, kelvane_material::MaterialResource> made;  // by source material
    Applied applied;
};

void dress_mesh(ks::mesh::Mesh& mesh, std::string_view node, LookPass& pass) {
    const auto listed = pass.names.find(node);
    if (listed == pass.names.end()) {
        common::log::error(log_target,
                           "{}: the model has a mesh '{}' that the track file does not, so it is drawn plain",
                           pass.map, node);
        ++pass.applied.unnamed;
        return;
    }
    const std::size_t n = std::min(mesh.surfaces().size(), listed->second.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = listed->second[i];
        const std::optional<DetailLook> look = look_of_material(name);
        if (!look) continue;
        if (look->grass && !(look->depth > 0.0f))
            common::panic(fmt::format("{}: the look of '{}' has blades but no depth for them to stand in",
                                      pass.map, name));
        const kelvane_material::MaterialResource source = *mesh.surfaces()[i].material;
        auto found = pass.made.find(helpers::identity_of(source.untyped));
        if (found == pass.made.end()) {
            const detail_textures::Shared texture =
                detail_textures::for_pattern(look->pattern, relief_of(*look));
            const Switches on = switches_of(*look);
            const bool cut = cut_out(source, pass.map, name);
            const auto& shader =
                pass.shaders.get(on.volume, on.blades, cut, double_sided(source, pass.map, name));
            found = pass.made
                        .emplace(helpers::identity_of(source.untyped),
                                 detail_material(shader, source, *look, *texture, pass.cleared.planes,
                                                 pass.map, name))
                        .first;
            ++pass.applied.materials;
        }
        mesh.surfaces_mut()[i].material.set_value_and_mark(found->second);
        ++pass.applied.surfaces;
    }
}

}  // namespace

std::optional<DetailLook> look_of_material(std::string_view material) {
    if (is_painted_colour(common::ascii_lower(game::track::strip_blender_suffix(material))))
        return std::nullopt;
    if (game::scenery::is_pool_tile(material)) return pool_tile_look();
    const auto kind = game::scenery::surface_look_kind(material);
    if (!kind) return std::nullopt;
    return look_of_kind(*kind);
}

common::Result<Applied> dress_track(ks::graph::Graph& graph, NodeHandle root, const game::track::Track& track,
                                    std::span<const std::uint8_t> glb, std::string_view map) {
    auto names = game::scenery::surface_materials_from_gltf(glb, map);
    if (!names) return std::unexpected(names.error());
    auto cleared = Cleared::of(track, glb, map);
    if (!cleared) return std::unexpected(cleared.error());
    LookPass pass{map, *names, *cleared, DetailShaders(), {}, {}};

    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        if (!graph.is_valid_handle(handle)) continue;
        const std::string node = common::ascii_lower(graph[handle].base().name().text());
        // Moving parts and loose bodies keep the materials they were made with.
        if (node.find("mover_") != std::string::npos || node.find("phys_body_") != std::string::npos)
            continue;
        for (const NodeHandle child : graph[handle].base().children) stack.push_back(child);
        if (auto* mesh = graph[handle].cast_mut<ks::mesh::Mesh>())
            dress_mesh(*mesh, graph[handle].base().name().text(), pass);
    }

    auto settled = settle_on_volumes(graph, root, glb, map, track);
    if (!settled) return std::unexpected(settled.error());
    pass.applied.ground = settled->lifted_vertices;
    common::log::info(
        log_target,
        "pretty mode: {} road paint vertices lifted onto ground drawn with a depth, {} paint triangles "
        "painted onto grass blades, {} taken from under belts and pads",
        settled->lifted_vertices, settled->blade_triangles, settled->taken_triangles);
    common::log::info(log_target, "pretty mode: {} surfaces drawn with detail, through {} materials",
                      pass.applied.surfaces, pass.applied.materials);
    return pass.applied;
}

}  // namespace client::scene::surface_look
