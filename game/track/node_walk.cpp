#include "game/track/node_walk.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include "common/log_name.hpp"

#include "game/sim/bodies/density.hpp"
#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/movers/file.hpp"
#include "game/track/extras.hpp"
#include "game/track/map_limits.hpp"
#include "game/track/mesh.hpp"
#include "game/track/node_name.hpp"
#include "game/track/placement.hpp"
#include "gltf/document.hpp"

namespace game::track {

namespace {

using nlohmann::json;

// Deeper extras are not taken as extras at all.

bool has(std::string_view key, std::string_view word) {
    return key.find(word) != std::string_view::npos;
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "start_" right before a digit, at any of its places in the key.
bool numbered_start(std::string_view key) {
    constexpr std::string_view word = "start_";
    for (std::size_t at = key.find(word); at != std::string_view::npos; at = key.find(word, at + 1)) {
        const std::size_t next = at + word.size();
        if (next < key.size() && key[next] >= '0' && key[next] <= '9') return true;
    }
    return false;
}

// The run of ASCII letters and digits right after the first `word`.
std::string_view word_after(std::string_view key, std::string_view word) {
    const std::size_t at = key.find(word);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = key.substr(at + word.size());
    std::size_t n = 0;
    while (n < rest.size() && is_ascii_alnum(rest[n])) ++n;
    return rest.substr(0, n);
}

std::optional<std::string_view> extras_text(const gltf::Node& node) {
    if (!node.extras) return std::nullopt;
    return std::string_view(*node.extras);
}

float to_single(double x) {
    if (std::fabs(x) <= std::numeric_limits<float>::max()) return static_cast<float>(x);
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(x > 0 ? 1 : -1));
}

// The first directional light becomes the sun: it shines along the node's
// -Z axis.
void take_sun(Builder& b, const gltf::Document& doc, const gltf::Node& node, const NodeMatrix& world) {
    if (b.sun || !node.light) return;
    const gltf::Light& light = doc.lights[*node.light];
    if (light.type != gltf::LightType::Directional) return;
    std::array<float, 3> d{};
    for (std::size_t i = 0; i < 3; ++i) {
        d[i] = (world.cols[0][i] * 0.0f + world.cols[1][i] * 0.0f) - world.cols[2][i];
    }
    const float length = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    const float by = std::max(length, 1e-9f);
    Sun sun;
    sun.direction = {d[0] / by, d[1] / by, d[2] / by};
    sun.color = light.color;
    sun.intensity = light.intensity / 683.0f;
    sun.angle = 0.0093f;
    const json props = node_props(node);
    if (props.is_object()) {
        const auto angle = props.find("sun_angle");
        if (angle != props.end() && angle->is_number()) sun.angle = to_single(angle->get<double>());
    }
    b.sun = sun;
}

void problem(Builder& b, std::string_view node, std::string_view text) {
    b.problems.push_back(fmt::format("'{}': {}", common::log::name(node), text));
}

// The first vertex past the map's reach, as a problem of `node`; nothing
// when every vertex lies within it.
std::optional<std::string> reach_problem(std::string_view node, std::span<const SurfacedTriangle> triangles) {
    for (const SurfacedTriangle& t : triangles) {
        for (const sim::Vec3& p : {t.a, t.b, t.c}) {
            if (auto beyond = beyond_map(p, "a vertex"))
                return fmt::format("'{}': {}", common::log::name(node), *beyond);
        }
    }
    return std::nullopt;
}

struct Visit {
    Builder& b;
    const gltf::Document& doc;
    std::span<const std::uint8_t> bin;
    const gltf::Node& node;
    const std::string& name;
    const std::string& key;
    const NodeMatrix& world;
};

// The node's up direction: its local +Z in the world, of unit length.
common::Result<sim::Vec3> up_of(const NodeMatrix& world) {
    const common::Result<sim::Vec3> up = transform_dir(world, {0.0f, 0.0f, 1.0f});
    if (!up) return up;
    return up->normalized();
}

void feature(const Visit& v, sim::features::FeatureKind kind) {
    std::optional<Obb> box;
    if (v.node.mesh) {
        const common::Result<MeshData> mesh = read_mesh(v.doc, *v.node.mesh, v.bin);
        if (!mesh) return problem(v.b, v.name, mesh.error().message);
        if (!mesh->positions.empty()) {
            const common::Result<Obb> obb = mesh_obb(mesh->positions, v.world);
            if (!obb) return problem(v.b, v.name, obb.error().message);
            box = *obb;
        }
    }
    const common::Result<Placement> placed = place_of(v.world);
    const std::expected<Placement, std::string> placement =
        placed ? std::expected<Placement, std::string>(*placed)
               : std::expected<Placement, std::string>(std::unexpect, placed.error().message);
    common::Result<sim::features::FeatureNode> read =
        sim::features::FeatureNode::read(v.name, kind, node_props(v.node), placement, box);
    if (!read) return v.b.problems.push_back(read.error().message);
    v.b.feature_nodes.push_back(std::move(*read));
}

void start_marker(const Visit& v) {
    const common::Result<sim::Vec3> position = transform_point(v.world, {0.0f, 0.0f, 0.0f});
    if (!position) return problem(v.b, v.name, position.error().message);
    const common::Result<sim::Vec3> forward = transform_dir(v.world, {0.0f, 0.0f, 1.0f});
    if (!forward) return problem(v.b, v.name, forward.error().message);
    v.b.starts.push_back({v.name, Start{*position, forward->normalized()}});
}

void piece(const Visit& v) {
    common::Result<sim::bodies::PieceNode> read = sim::bodies::PieceNode::read(v.name, node_props(v.node));
    if (!read) return v.b.problems.push_back(read.error().message);
    for (const std::uint32_t index : v.node.children) {
        const gltf::Node& child = v.doc.nodes[index];
        const NodeMatrix world = mat_mul(v.world, local_matrix(child));
        const json extras = node_props(child);
        const common::Result<Placement> placement = place_of(world);
        if (!placement) {
            problem(v.b, child.name, placement.error().message);
            continue;
        }
        if (auto beyond = beyond_map(placement->position, "it")) {
            problem(v.b, child.name, *beyond);
            continue;
        }
        const common::Result<void> added = read->child(child.name, extras, *placement);
        if (!added) {
            v.b.problems.push_back(added.error().message);
            continue;
        }
        const common::Result<std::optional<sim::Fixed>> density =
            sim::bodies::read_density(extras, child.name);
        if (!density) {
            v.b.problems.push_back(density.error().message);
        } else if (*density) {
            v.b.densities.push_back({child.name, **density});
        }
    }
    v.b.piece_nodes.push_back(std::move(*read));
}

void mover(const Visit& v, std::uint32_t index) {
    std::vector<SurfacedTriangle> triangles;
    const common::Result<void> collected = collect_mover_triangles(v.doc, index, v.world, v.bin, triangles);
    if (!collected) return v.b.problems.push_back(collected.error().message);
    const common::Result<sim::Vec3> pivot = transform_point(v.world, {0.0f, 0.0f, 0.0f});
    if (!pivot) return problem(v.b, v.name, pivot.error().message);
    if (auto beyond = beyond_map(*pivot, "its pivot")) return problem(v.b, v.name, *beyond);
    if (auto beyond = reach_problem(v.name, triangles)) return v.b.problems.push_back(std::move(*beyond));
    common::Result<sim::movers::MoverSpec> spec =
        sim::movers::read_mover(v.name, v.key, extras_text(v.node), *pivot, std::move(triangles));
    if (!spec) return v.b.problems.push_back(spec.error().message);
    v.b.movers.push_back(std::move(*spec));
}

void water(const Visit& v, const Obb& box) {
    common::Result<sim::WaterVolume> volume =
        sim::WaterVolume::from_obb(box, has(v.key, "water_volume_round"));
    if (!volume) return problem(v.b, v.name, volume.error().message);
    const common::Result<sim::Vec3> flow = sim::water_flow(v.name, extras_text(v.node));
    if (!flow) return v.b.problems.push_back(flow.error().message);
    volume->flow = *flow;
    v.b.water.push_back(*volume);
}

std::string known_effects() {
    std::string out;
    for (const std::string_view name : sim::effect_kind_names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

void effect(const Visit& v, const Obb& box) {
    const std::string_view word = word_after(v.key, "effect_");
    const std::optional<sim::EffectKind> kind = sim::effect_kind_from_name(word);
    if (!kind)
        return problem(
            v.b, v.name,
            fmt::format("unknown effect '{}'. Known: {}", common::log::name(word), known_effects()));
    const common::Result<sim::EffectSpan> span = effect_span(v.name, *kind, extras_text(v.node));
    if (!span) return v.b.problems.push_back(span.error().message);
    v.b.effect_zones.push_back({*span, box, *kind});
}

void air(const Visit& v, const Obb& box) {
    const common::Result<sim::Vec3> up = up_of(v.world);
    if (!up) return problem(v.b, v.name, up.error().message);
    const common::Result<sim::AirZone> zone = sim::air::zone(v.name, box, *up, extras_text(v.node));
    if (!zone) return v.b.problems.push_back(zone.error().message);
    v.b.air_zones.push_back(*zone);
}

void conveyor(const Visit& v, const Obb& box) {
    const common::Result<sim::Vec3> up = up_of(v.world);
    if (!up) return problem(v.b, v.name, up.error().message);
    sim::SurfaceZone zone;
    zone.kind = sim::SurfaceZone::Kind::Conveyor;
    zone.speed_index = has(v.key, "conveyor_zone_slow") ? 1 : 0;
    zone.direction = *up;
    zone.box = box;
    v.b.surface_zones.push_back(zone);
}

void gate(const Visit& v, const Obb& box) {
    const std::optional<CheckpointIndex> index = checkpoint_index(v.key);
    if (!index) return problem(v.b, v.name, "checkpoint without a number");
    v.b.gates.push_back({index->number, index->letter, v.name, box});
}

constexpr std::array<std::string_view, 8> marker_words = {
    "conveyor_zone", "air_zone",      "bumper_zone", "water_volume",
    "effect_",       "phys_trigger_", "finish",      "checkpoint",
};

constexpr std::array<std::string_view, 9> scenery_words = {
    "no_col", "sky_dome", "hdri_", "ambience_", "area_", "shadow_blocker_", "spawn", "bomb_", "kill_zone",
};

void marker(const Visit& v, const Obb& box) {
    if (has(v.key, "conveyor_zone")) return conveyor(v, box);
    if (has(v.key, "air_zone")) return air(v, box);
    if (has(v.key, "bumper_zone")) {
        sim::SurfaceZone zone;
        zone.kind = sim::SurfaceZone::Kind::Bumper;
        zone.box = box;
        return v.b.surface_zones.push_back(zone);
    }
    if (has(v.key, "water_volume")) return water(v, box);
    if (has(v.key, "effect_")) return effect(v, box);
    if (has(v.key, "phys_trigger_")) return v.b.triggers.push_back({v.name, box});
    if (has(v.key, "finish")) return v.b.finishes.push_back(box);
    gate(v, box);
}

// Rows that need a mesh. False when the mesh has no vertex at all, which
// hides the node and its subtree.
bool mesh_node(const Visit& v) {
    if (!v.node.mesh) return true;
    const common::Result<MeshData> mesh = read_mesh(v.doc, *v.node.mesh, v.bin);
    if (!mesh) {
        problem(v.b, v.name, mesh.error().message);
        return true;
    }
    if (mesh->positions.empty()) return false;

    for (const std::string_view word : marker_words) {
        if (!has(v.key, word)) continue;
        const common::Result<Obb> box = mesh_obb(mesh->positions, v.world);
        if (!box) {
            problem(v.b, v.name, box.error().message);
        } else {
            marker(v, *box);
        }
        return true;
    }
    for (const std::string_view word : scenery_words) {
        if (has(v.key, word)) return true;
    }
    // A life mesh moves about the sky, the sea or the road while the race
    // runs: a solid left where the file placed it would be a wall the car
    // meets where nothing is drawn, and the life would be kept clear of
    // itself. The marker is read on the name as written, letter case and all.
    if (has(v.name, "_life_")) return true;
    if (auto undrivable = undrivable_primitive(v.doc, *v.node.mesh)) {
        problem(v.b, v.name, *undrivable);
        return true;
    }
    common::Result<std::vector<SurfacedTriangle>> triangles =
        surfaced_triangles(v.name, v.key, v.world, mesh->triangles);
    if (!triangles) {
        v.b.problems.push_back(triangles.error().message);
        return true;
    }
    if (auto beyond = reach_problem(v.name, *triangles)) {
        v.b.problems.push_back(std::move(*beyond));
        return true;
    }
    if (v.b.triangles.empty()) {
        v.b.triangles = std::move(*triangles);
    } else {
        v.b.triangles.insert(v.b.triangles.end(), triangles->begin(), triangles->end());
    }
    return true;
}

}  // namespace

json node_props(const gltf::Node& node) {
    if (!node.extras) return nullptr;
    bool too_deep = false;
    const json::parser_callback_t guard = [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > deepest_extras) too_deep = true;
        return !too_deep;
    };
    json value = json::parse(node.extras->begin(), node.extras->end(), guard, /*allow_exceptions=*/false);
    if (too_deep || value.is_discarded()) return nullptr;
    return value;
}

void visit_node(Builder& builder, const NodeMatrix& parent, const gltf::Document& doc,
                std::span<const std::uint8_t> bin, std::uint32_t index) {
    using sim::features::FeatureKind;
    const gltf::Node& node = doc.nodes[index];
    const NodeMatrix world = mat_mul(parent, local_matrix(node));
    const std::string key = node_key(node.name);
    const Visit v{builder, doc, bin, node, node.name, key, world};

    take_sun(builder, doc, node, world);

    if (has(key, "phys_thruster_")) return feature(v, FeatureKind::Thruster);
    if (has(key, "phys_pool_")) return feature(v, FeatureKind::Pool);
    if (has(key, "phys_zone_")) return feature(v, FeatureKind::Zone);
    if (has(key, "phys_release_")) return feature(v, FeatureKind::Release);
    if (has(key, "phys_break_")) return feature(v, FeatureKind::Break);

    bool walk_children = true;
    if (has(key, "reset_zone")) {
        problem(builder, node.name,
                "reset zones were removed, since where the car goes is always up to the driver. Delete this "
                "marker "
                "from the map");
    } else if (numbered_start(key)) {
        problem(
            builder, node.name,
            "numbered start slots were replaced by a single marker named `start`. Keep one, name it `start` "
            "and delete the others");
    } else if (has(key, "start")) {
        start_marker(v);
    } else if (has(key, "phys_piece_")) {
        return piece(v);
    } else if (has(key, "mover_")) {
        return mover(v, index);
    } else {
        walk_children = mesh_node(v);
    }
    if (!walk_children) return;
    for (const std::uint32_t child : node.children) visit_node(builder, world, doc, bin, child);
}

}  // namespace game::track
