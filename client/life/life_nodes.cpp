#include "client/life/life_nodes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>

#include "client/life/sounding.hpp"
#include "client/life/swarms.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/map_render.hpp"
#include "client/scene/node_walk.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "game/scenery/far.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::life::life_nodes {

namespace ks = kelvane_impl::scene;
using ks::graph::NodeHandle;

namespace {

constexpr float degrees = 0.017453292f;

// Every node under the root whose name holds "_life_", with its handle,
// the last child first.
std::vector<std::pair<std::string, NodeHandle>> named_life_nodes(const ks::graph::Graph& graph,
                                                                 NodeHandle root) {
    std::vector<std::pair<std::string, NodeHandle>> found;
    scene::walk_nodes(graph, root, [&](NodeHandle handle, const ks::node::Node& node) {
        const std::string_view name = node.base().name().text();
        if (game::scenery::is_life_name(name)) found.emplace_back(std::string(name), handle);
        return false;
    });
    return found;
}

// Whether the text is a decimal number: a sign, digits with an optional
// fraction, an optional exponent.
bool decimal(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t count = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

glm::vec3 vec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

void light_materials(std::span<const kelvane_material::MaterialResource> materials,
                     const scene::map_render::LifeLight& light) {
    const glm::vec3 ambient(scene::ambient_light(light.ambient.r), scene::ambient_light(light.ambient.g),
                            scene::ambient_light(light.ambient.b));
    for (const kelvane_material::MaterialResource& resource : materials) {
        auto guard = resource.untyped.lock();
        if (!guard->state.is_ok()) continue;
        auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data());
        if (material == nullptr) continue;
        material->set_property("sunDirection", light.sun_direction);
        material->set_property("sunColor", light.sun_color);
        material->set_property("ambientColor", ambient);
    }
}

}  // namespace

std::uint64_t swarm_seed(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

float stack_phase(std::size_t n) {
    const float x = static_cast<float>(n) * 0.618034f;
    return x - std::floor(x);
}

std::array<std::uint8_t, 3> stack_colour(const game::scenery::Smoke& smoke,
                                         const game::scenery::Rgb& clouds) {
    if (!smoke.steam) return {214, 214, 208};
    std::array<std::uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(std::round(std::clamp(clouds[i], 0.0f, 1.0f) * 255.0f));
    return out;
}

common::Result<float> clock_offset(std::optional<std::string_view> value) {
    if (!value || !common::is_utf8(*value)) return 0.0f;
    std::string_view s = *value;
    const auto first = s.find_first_not_of(" \t\n\r\f\v");
    s = first == std::string_view::npos ? std::string_view{} : s.substr(first);
    s = s.substr(0, s.find_last_not_of(" \t\n\r\f\v") + 1);
    const std::string_view number = !s.empty() && s[0] == '+' ? s.substr(1) : s;
    float seconds = 0.0f;
    const auto read = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (!decimal(s) || read.ec != std::errc{} || read.ptr != number.data() + number.size())
        return common::fail(fmt::format("{}={}: it takes seconds", clock_variable, *value));
    return seconds;
}

bool strip_built_trail(ks::graph::Graph& graph, NodeHandle node) {
    auto* mesh = graph[node].cast_mut<ks::mesh::Mesh>();
    if (mesh == nullptr) return false;
    bool cut = false, emptied = false;
    std::vector<ks::mesh::surface::Surface> kept;
    for (const ks::mesh::surface::Surface& surface : mesh->surfaces()) {
        auto locked = ks::mesh::lock_loaded(*surface.data);
        if (!locked) {
            kept.push_back(surface);
            continue;
        }
        std::vector<bool> trail;
        for (const auto& vertex : locked->data.vertex_buffer.iter()) {
            const auto p = vertex.read_vec3(ks::mesh::buffer::VertexAttributeUsage::Position);
            trail.push_back(p.has_value() && p->z > 40.0f);
        }
        std::vector<kelvane_math::TriangleDefinition> keep;
        const auto& triangles = locked->data.geometry_buffer.triangles();
        for (const kelvane_math::TriangleDefinition& t : triangles) {
            bool touches = false;
            for (const std::uint32_t i : t.indices) {
                if (i >= trail.size())
                    common::panic("a triangle of an airliner's mesh indexes its own vertices");
                touches = touches || trail[i];
            }
            if (!touches) keep.push_back(t);
        }
        if (keep.size() != triangles.size()) {
            cut = true;
            const auto writer = locked->data.geometry_buffer.modify();
            writer.clear();
            writer.push_triangles(keep);
        }
        if (keep.empty())
            emptied = true;
        else
            kept.push_back(surface);
    }
    if (emptied) mesh->set_surfaces(std::move(kept));
    return cut;
}

namespace {

// 1 and 2: the map's life moved clear of the track where it comes too near;
// a track without solids has nothing to keep its scenery from.
common::Result<void> keep_clear(std::vector<game::scenery::Life>& lives, const game::track::Track& track,
                                std::string_view track_name) {
    if (lives.empty() || track.collision.triangles.empty()) return {};
    auto shape = game::scenery::TrackShape::of(track.collision.triangles);
    if (!shape) return std::unexpected(shape.error());
    auto kept = game::scenery::keep_far(lives, *shape);
    if (!kept) return std::unexpected(kept.error());
    for (const game::scenery::Kept& k : *kept) {
        if (k.moved > 0.0f)
            common::log::info(log_target,
                              "track '{}': the {} '{}' came {:.0f} m from the track, it keeps {:.0f} m: "
                              "moved {:.0f} m {}, now {:.0f} m",
                              common::log::outside_text(track_name), k.kind,
                              common::log::outside_text(k.name), k.came, k.keeps, k.moved,
                              game::scenery::way_name(k.way), k.now);
        else
            common::log::debug(log_target, "track '{}': the {} '{}' keeps {:.0f} m from the track",
                               common::log::outside_text(track_name), k.kind,
                               common::log::outside_text(k.name), k.now);
    }
    return {};
}

// What the life's nodes hand on: the smoke stacks, the swarms and the
// airliners' far trails.
struct Handed {
    std::vector<SmokeSource> stacks;
    std::vector<life::PlacedSwarm> placed;
    std::vector<life::FarTrail> trails;
};

// 3 to 6: one life at its node, which must stand where the file puts it:
// a smoke stack or a swarm hides its node and is handed on, an airliner
// whose trail the file built trails vapour instead, and everything else
// moves as a prop.
common::Result<void> place_life(ks::graph::Graph& graph, const game::scenery::Life& one, NodeHandle node,
                                const std::array<float, 3>& read_place, std::string_view track_name,
                                const game::scenery::Sky& sky, Built& built, Handed& handed) {
    auto& base = graph[node].base_mut();
    const glm::vec3 at(base.global_transform[3]);
    const glm::vec3 file = vec(read_place);
    if (!(glm::length(at - file) < 0.5f))
        return common::fail(
            fmt::format("track '{}': the life '{}' stands at {} in the render model and at {} "
                        "in the file",
                        track_name, one.name, std::array{at.x, at.y, at.z}, read_place));
    const glm::vec3 offset = vec(one.place) - file;
    if (const auto* smoke = std::get_if<game::scenery::Smoke>(&one.movement)) {
        base.set_visibility(false);
        const auto [r, g, b] = stack_colour(*smoke, sky.cloud_color);
        handed.stacks.push_back({at, smoke->smoke, smoke->rise, stack_phase(handed.stacks.size()), r, g, b});
        return {};
    }
    if (const auto* swarm = std::get_if<game::scenery::Swarm>(&one.movement)) {
        base.set_visibility(false);
        handed.placed.push_back({*swarm, swarm_seed(one.name), at + offset});
        return {};
    }
    if (const auto* line = std::get_if<game::scenery::Line>(&one.movement);
        line != nullptr && life::sounding::kind_of(one.name) == "airliner" &&
        strip_built_trail(graph, node)) {
        const float h = line->heading * degrees;
        handed.trails.push_back(
            {at + offset, {std::cos(h), 0.0f, -std::sin(h)}, line->travel, line->period, line->phase});
    }
    const auto& local = graph[node].base().local_transform();
    built.nodes.props.push_back(
        {one.movement, node, *local.local_rotation(), *local.local_position() + offset});
    return {};
}

// 7: one particle system draws every stack's smoke, written from the clock.
void add_smoke(ks::graph::Graph& graph, NodeHandle root, const game::scenery::Air& air,
               std::vector<SmokeSource> stacks, Built& built) {
    if (stacks.empty()) return;
    const kelvane_material::MaterialResource material = scene::map_render::shader_material("smoke");
    const NodeHandle node = ks::particle_system::ParticleSystemBuilder(ks::base::BaseBuilder()
                                                                           .with_name("life_smoke")
                                                                           .with_frustum_culling(false)
                                                                           .with_cast_shadows(false))
                                .with_material(material)
                                .with_emitters({})
                                .with_acceleration(glm::vec3(0.0f))
                                .with_visible_distance(1'000'000.0f)
                                .with_playing(false)
                                .build(graph);
    graph.link_nodes(node, root);
    const float a = air.wind_angle * degrees;
    built.nodes.smoke = SmokePlumes{std::move(stacks), node, {{std::sin(a), 0.0f, std::cos(a)}, air.wind}};
    built.nodes.materials.push_back(material);
}

// 8 to 10: the swarms and far trails go to the ambient life.
void hand_to_swarms(ks::graph::Graph& graph, NodeHandle root, std::string_view track_name, Handed handed,
                    Built& built) {
    if (!handed.trails.empty())
        common::log::info(
            scene::map_render::log_target,
            "track model '{}': {} airliners trail vapour in place of the trails the file built them",
            common::log::outside_text(track_name), handed.trails.size());
    built.swarms = std::make_shared<life::Swarms>(
        life::Swarms::make(graph, root, std::move(handed.placed), std::move(handed.trails)));
    for (const auto& material : built.swarms->materials) built.nodes.materials.push_back(material);
    common::log::info(scene::map_render::log_target,
                      "track model '{}': {} things of the life round it move, {} stacks smoke",
                      common::log::outside_text(track_name), built.nodes.props.size(),
                      built.nodes.smoke ? built.nodes.smoke->sources.size() : std::size_t{0});
}

}  // namespace

common::Result<Built> build(ks::graph::Graph& graph, NodeHandle root, std::span<const std::uint8_t> bytes,
                            std::string_view track_name, const game::track::Track& track,
                            const game::scenery::Sky& sky, const game::scenery::Air& air,
                            const scene::map_render::LifeLight& light) {
    // 1 and 2: the map's life, moved clear of the track where it comes too near.
    auto lives = game::scenery::life_from_gltf(bytes, track_name);
    if (!lives) return std::unexpected(lives.error());
    std::vector<std::array<float, 3>> read_places;
    read_places.reserve(lives->size());
    for (const game::scenery::Life& one : *lives) read_places.push_back(one.place);
    if (auto kept = keep_clear(*lives, track, track_name); !kept) return std::unexpected(kept.error());

    // 3 to 6: the life's nodes in the render model, where they stand.
    const auto named = named_life_nodes(graph, root);
    graph.update_hierarchical_data_for(graph.root());
    Built built;
    Handed handed;
    for (std::size_t i = 0; i < lives->size(); ++i) {
        const game::scenery::Life& one = (*lives)[i];
        const auto pair = std::ranges::find_if(named, [&](const auto& p) { return p.first == one.name; });
        if (pair == named.end())
            return common::fail(
                fmt::format("track '{}': the life '{}' has no node of that name in the render model",
                            track_name, one.name));
        if (auto placed =
                place_life(graph, one, pair->second, read_places[i], track_name, sky, built, handed);
            !placed)
            return std::unexpected(placed.error());
    }

    // 7 to 10: the smoke, then the swarms and far trails.
    add_smoke(graph, root, air, std::move(handed.stacks), built);
    hand_to_swarms(graph, root, track_name, std::move(handed), built);

    // 12 and 13: the life clock, and the sky's light on the life materials.
    const char* clock = std::getenv(std::string(clock_variable).c_str());
    auto offset = clock_offset(clock ? std::optional<std::string_view>(clock) : std::nullopt);
    if (!offset) return std::unexpected(offset.error());
    built.nodes.clock_offset = *offset;
    light_materials(built.nodes.materials, light);
    return built;
}

}  // namespace client::life::life_nodes
