#include "client/scene/texture_needs.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "client/scene/looks/helpers.hpp"
#include "client/scene/looks/track_looks.hpp"
#include "client/scene/map_render.hpp"
#include "game/scenery/world.hpp"

#include "common/words.hpp"

namespace client::scene::texture_needs {

namespace {

// The detail cache tells reliefs apart by their bits, and so does this list.
void add_key_once(std::vector<std::pair<detail_textures::Pattern, float>>& keys,
                  detail_textures::Pattern pattern, float relief) {
    const auto same = [&](const std::pair<detail_textures::Pattern, float>& held) {
        return held.first == pattern &&
               std::bit_cast<std::uint32_t>(held.second) == std::bit_cast<std::uint32_t>(relief);
    };
    if (std::none_of(keys.begin(), keys.end(), same)) keys.emplace_back(pattern, relief);
}

}  // namespace

std::vector<std::pair<detail_textures::Pattern, float>> detail_set() {
    std::vector<std::pair<detail_textures::Pattern, float>> keys;
    for (const game::track::SurfaceKind kind : game::track::all_surface_kinds)
        if (const auto look = surface_look::look_of_kind(kind))
            add_key_once(keys, look->pattern, surface_look::relief_of(*look));
    add_key_once(keys, detail_textures::Pattern::PoolTile, 0.0f);
    return keys;
}

common::Result<Needs> of_map(std::span<const std::uint8_t> glb, std::string_view map, bool pretty) {
    auto meshes = game::scenery::surface_materials_from_gltf(glb, map);
    if (!meshes) return std::unexpected(meshes.error());
    auto water = game::scenery::water_nodes(glb, map);
    if (!water) return std::unexpected(water.error());
    Needs needs;
    for (const auto& [node, materials] : *meshes) {
        const std::string name = common::ascii_lower(node);
        if (name.find("sky_dome") != std::string::npos && !map_render::dome_shader_name(name).empty())
            needs.clouds = true;
        if (!pretty) continue;
        for (const std::string& material : materials) {
            const auto look = surface_look::look_of_material(material);
            if (!look) continue;
            add_key_once(needs.details, look->pattern, surface_look::relief_of(*look));
            if (look->grass) needs.blades = true;
        }
    }
    needs.caustics = std::any_of(water->begin(), water->end(), [](const game::scenery::WaterNode& w) {
        return w.look == game::scenery::WaterVolumeLook::Pool;
    });
    return needs;
}

}  // namespace client::scene::texture_needs
