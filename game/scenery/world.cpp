#include "game/scenery/world.hpp"

#include <cmath>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/track/node_name.hpp"
#include "gltf/accessor.hpp"

namespace game::scenery {

std::string lowered_key(std::string_view name) {
    std::string out(track::strip_blender_suffix(name));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::array<float, 3> apply_point(const track::NodeMatrix& m, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = ((m.cols[0][i] * p[0] + m.cols[1][i] * p[1]) + m.cols[2][i] * p[2]) + m.cols[3][i];
    return out;
}

std::vector<NodeInWorld> nodes_in_world(const gltf::Document& doc) {
    std::vector<NodeInWorld> out;
    std::vector<NodeInWorld> stack;
    for (const gltf::Scene& scene : doc.scenes)
        for (std::uint32_t root : scene.nodes) stack.push_back({root, track::NodeMatrix::identity()});
    while (!stack.empty()) {
        const NodeInWorld top = stack.back();
        stack.pop_back();
        const gltf::Node& node = doc.nodes[top.node];
        const track::NodeMatrix world = track::mat_mul(top.world, track::local_matrix(node));
        for (std::uint32_t child : node.children) stack.push_back({child, world});
        out.push_back({top.node, world});
    }
    return out;
}

std::optional<track::SurfaceKind> surface_look_kind(std::string_view material) {
    const auto kind = track::from_material_name(material);
    if (!kind) return std::nullopt;
    const std::string n = lowered_key(material);
    const std::size_t underscore = n.find('_');
    if (underscore == std::string::npos) return kind;
    const std::string_view rest = std::string_view(n).substr(underscore + 1);
    if (rest.empty() || rest == "kerb" || rest == "dark" || rest.starts_with("kerb_") ||
        *kind == track::SurfaceKind::Kerb ||
        (*kind == track::SurfaceKind::Plastic && rest.starts_with("road_")))
        return kind;
    return std::nullopt;
}

bool is_pool_tile(std::string_view name) {
    const std::string n = lowered_key(name);
    return n.size() >= 9 && n.ends_with("_pooltile") && track::from_material_name(n).has_value();
}

namespace {

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += common::debug_quoted(names[i]);
    }
    return out + "]";
}

bool is_triangles(std::uint8_t mode) {
    return mode == 4 || mode == 5 || mode == 6;
}

// A member that must name something: a string or nothing.
common::Result<std::optional<std::string>> name_member(const nlohmann::json& extras, std::string_view key,
                                                       std::string_view map) {
    if (!extras.is_object()) return std::optional<std::string>{};
    auto found = extras.find(key);
    if (found == extras.end()) return std::optional<std::string>{};
    if (!found->is_string())
        return common::fail(fmt::format("{}: `{}` must be a name, got {}", map, key, compact(*found)));
    return std::optional<std::string>{found->get<std::string>()};
}

common::Result<std::array<float, 3>> color_member(const nlohmann::json& member, std::string_view key,
                                                  std::string_view map) {
    std::array<float, 3> out{};
    bool good = member.is_array() && member.size() == 3;
    for (std::size_t i = 0; good && i < 3; ++i) {
        good = member[i].is_number();
        if (good) {
            out[i] = static_cast<float>(member[i].get<double>());
            good = out[i] >= 0.0f && out[i] <= 1.0f;
        }
    }
    if (!good)
        return common::fail(
            fmt::format("{}: `{}` must be three numbers from 0 to 1, got {}", map, key, compact(member)));
    return out;
}

common::Result<float> number_member(const nlohmann::json& extras, std::string_view key,
                                    std::string_view map) {
    auto found = extras.find(key);
    if (found == extras.end()) return common::fail(fmt::format("{}: the scene lacks `{}`", map, key));
    if (!found->is_number())
        return common::fail(fmt::format("{}: `{}` must be a number, got {}", map, key, compact(*found)));
    const auto value = static_cast<float>(found->get<double>());
    if (!std::isfinite(value))
        return common::fail(fmt::format("{}: `{}` is {}", map, key, common::display_f32(value)));
    return value;
}

common::Result<std::vector<SoundMarker>> sound_markers(const gltf::Document& doc, std::string_view map) {
    std::vector<SoundMarker> out;
    for (const gltf::Node& node : doc.nodes) {
        if (node.name.find("_world_sound_") == std::string::npos) continue;
        if (!node.extras)
            return common::fail(fmt::format("{}: the sound marker '{}' has no extras", map, node.name));
        auto extras = parse_json(*node.extras);
        if (!extras)
            return common::fail(fmt::format("{}: the extras of '{}' are not JSON: {}", map, node.name,
                                            extras.error().message));
        const bool object = extras->is_object();
        auto source = object ? extras->find("sound_source") : extras->end();
        if (!object || source == extras->end() || !source->is_string())
            return common::fail(
                fmt::format("{}: the sound marker '{}' needs `sound_source`, a row of sound_sources.csv", map,
                            node.name));
        auto radius = extras->find("sound_radius");
        if (radius == extras->end() || !radius->is_number())
            return common::fail(
                fmt::format("{}: the sound marker '{}' needs `sound_radius`, m", map, node.name));
        const auto metres = static_cast<float>(radius->get<double>());
        if (!std::isfinite(metres) || metres < 0.0f)
            return common::fail(fmt::format("{}: the sound marker '{}' has the radius {}", map, node.name,
                                            common::display_f32(metres)));
        out.push_back({node.name, source->get<std::string>(), metres});
    }
    return out;
}

}  // namespace

common::Result<SurfaceMaterials> surface_materials_from_gltf(gltf::Bytes bytes, std::string_view map) {
    auto glb = read_map(bytes, map);
    if (!glb) return std::unexpected(glb.error());
    const gltf::Document& doc = *glb->document;
    SurfaceMaterials out;
    for (const gltf::Node& node : doc.nodes) {
        if (!node.mesh) continue;
        std::vector<std::string> names;
        for (const gltf::Primitive& primitive : doc.meshes[*node.mesh].primitives) {
            if (!is_triangles(primitive.mode) || !primitive.material) continue;
            names.emplace_back(track::strip_blender_suffix(doc.materials[*primitive.material].name));
        }
        auto [place, fresh] = out.try_emplace(node.name, names);
        if (!fresh && place->second != names)
            return common::fail(
                fmt::format("{}: two mesh nodes are named '{}' but have different materials ({} and {}). "
                            "Rename one in Blender",
                            map, node.name, quoted_list(place->second), quoted_list(names)));
    }
    return out;
}

common::Result<World> world_from_gltf(gltf::Bytes bytes, std::string_view map) {
    auto extras_of = scene_extras(bytes, map);
    if (!extras_of) return std::unexpected(extras_of.error());
    if (!*extras_of)
        return common::fail(fmt::format("{}: the scene has no extras, so no `time_of_day`", map));
    const nlohmann::json& extras = **extras_of;
    const bool object = extras.is_object();
    World out;

    auto world = name_member(extras, "world", map);
    if (!world) return std::unexpected(world.error());
    const bool named_world = *world && **world != "none";

    auto ground = name_member(extras, "world_ground", map);
    if (!ground) return std::unexpected(ground.error());
    if (*ground) {
        if (**ground == "land")
            out.world_ground = WorldGround::Land;
        else if (**ground == "island")
            out.world_ground = WorldGround::Island;
        else if (**ground == "none")
            out.world_ground = WorldGround::None;
        else
            return common::fail(fmt::format("{}: `world_ground` must be land, island or none, got {}", map,
                                            compact(extras.at("world_ground"))));
    } else if (named_world) {
        return common::fail(
            fmt::format("{}: the world {} needs `world_ground`, land, island or none", map, **world));
    }

    auto sea = name_member(extras, "sea", map);
    if (!sea) return std::unexpected(sea.error());
    if (*sea && **sea != "none") {
        Sea named{**sea, {}, 0.0f, 0.0f};
        auto color = extras.find("sea_color");
        if (color == extras.end())
            return common::fail(fmt::format("{}: the sea {} needs `sea_color`", map, named.name));
        auto rgb = color_member(*color, "sea_color", map);
        if (!rgb) return std::unexpected(rgb.error());
        named.sea_color = *rgb;
        auto swell = number_member(extras, "sea_swell", map);
        if (!swell) return std::unexpected(swell.error());
        if (*swell < 0.0f)
            return common::fail(fmt::format("{}: `sea_swell` must not be negative, got {}", map,
                                            common::display_f32(*swell)));
        auto level = number_member(extras, "sea_level", map);
        if (!level) return std::unexpected(level.error());
        named.sea_swell = *swell;
        named.sea_level = *level;
        out.sea = std::move(named);
    }

    if (object) {
        if (auto water = extras.find("water_color"); water != extras.end()) {
            auto rgb = color_member(*water, "water_color", map);
            if (!rgb) return std::unexpected(rgb.error());
            out.water_color = *rgb;
        }
    }

    auto time = object ? extras.find("time_of_day") : extras.end();
    if (!object || time == extras.end())
        return common::fail(fmt::format("{}: the scene lacks `time_of_day`", map));
    auto time_name = name_member(extras, "time_of_day", map);
    if (!time_name) return std::unexpected(time_name.error());
    const std::string& when = **time_name;
    if (when == "day")
        out.time_of_day = TimeOfDay::Day;
    else if (when == "dusk")
        out.time_of_day = TimeOfDay::Dusk;
    else if (when == "night")
        out.time_of_day = TimeOfDay::Night;
    else if (when == "space")
        out.time_of_day = TimeOfDay::Space;
    else
        return common::fail(
            fmt::format("{}: `time_of_day` must be day, dusk, night or space, got {}", map, compact(*time)));

    auto glb = read_map(bytes, map);
    if (!glb) return std::unexpected(glb.error());
    auto sounds = sound_markers(*glb->document, map);
    if (!sounds) return std::unexpected(sounds.error());
    out.sounds = std::move(*sounds);
    out.world = named_world ? **world : "none";
    return out;
}

common::Result<WaterVolumeLook> look_of(const gltf::Node& node, std::string_view node_name,
                                        std::string_view map) {
    if (!node.extras) return WaterVolumeLook::Natural;
    auto extras = parse_json(*node.extras);
    if (!extras)
        return common::fail(fmt::format("{}: the custom properties of '{}' are not JSON: {}", map, node_name,
                                        extras.error().message));
    if (!extras->is_object()) return WaterVolumeLook::Natural;
    auto look = extras->find("water_look");
    if (look == extras->end()) return WaterVolumeLook::Natural;
    if (look->is_string() && look->get<std::string>() == "pool") return WaterVolumeLook::Pool;
    if (look->is_string() && look->get<std::string>() == "natural") return WaterVolumeLook::Natural;
    return common::fail(fmt::format("{}: '{}': `{}` must be one of {}, got {}", map, node_name, "water_look",
                                    "natural, pool", compact(*look)));
}

common::Result<std::vector<WaterNode>> water_nodes(gltf::Bytes bytes, std::string_view map) {
    auto glb = read_map(bytes, map);
    if (!glb) return std::unexpected(glb.error());
    const gltf::Document& doc = *glb->document;
    const gltf::Bytes bin = glb->bin.value_or(gltf::Bytes{});
    std::vector<WaterNode> out;
    for (const NodeInWorld& placed : nodes_in_world(doc)) {
        const gltf::Node& node = doc.nodes[placed.node];
        if (!node.mesh || lowered_key(node.name).find("water_volume") == std::string::npos) continue;
        std::array<float, 3> low{};
        std::array<float, 3> high{};
        bool any = false;
        for (const gltf::Primitive& primitive : doc.meshes[*node.mesh].primitives) {
            auto accessor = primitive.attribute("POSITION");
            if (!accessor) continue;
            auto points = gltf::read_vec3(doc, bin, *accessor);
            if (!points)
                return common::fail(fmt::format("{}: the water volume '{}' has unreadable positions: {}", map,
                                                node.name, points.error().message));
            for (const auto& p : *points) {
                for (std::size_t i = 0; i < 3; ++i) {
                    low[i] = any ? std::min(low[i], p[i]) : p[i];
                    high[i] = any ? std::max(high[i], p[i]) : p[i];
                }
                any = true;
            }
        }
        if (!any) continue;
        const std::array<float, 3> centre{(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                          (low[2] + high[2]) * 0.5f};
        auto look = look_of(node, node.name, map);
        if (!look) return std::unexpected(look.error());
        out.push_back({placed.node, apply_point(placed.world, centre), *look});
    }
    return out;
}

}  // namespace game::scenery
