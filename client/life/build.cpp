// Swarms::make: the map's life nodes turned once into the swarms' records,
// their nodes, models and starting states.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/life_math.hpp"
#include "client/life/swarms.hpp"
#include "client/life/swarms_text.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/map_render.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/scenery/tables.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"

namespace client::life {

namespace ks = kelvane_impl::scene;
namespace sc = game::scenery;
using traffic::Facet;
using traffic::Rgba;

namespace {

constexpr std::string_view parade_variable = "VELARKIN_LIFE_PARADE";

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\n\r\f\v");
    return s.substr(first, last - first + 1);
}

std::optional<float> number_of(std::string_view text) {
    const std::string s(trimmed(text));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

// The planes of a flight and of a parade: biplanes and monoplanes by turns.
std::vector<traffic::Model> planes() {
    return {traffic::plane(0, true), traffic::plane(1, false), traffic::plane(2, true),
            traffic::plane(3, false)};
}
std::vector<traffic::Model> helicopters() {
    return {traffic::helicopter(0), traffic::helicopter(1), traffic::helicopter(2), traffic::helicopter(3)};
}

std::uint32_t capped(std::uint32_t asked, std::uint32_t most, std::string_view what, glm::vec3 at) {
    if (asked <= most) return asked;
    common::log::info(scene::map_render::log_target, "swarm at {}: {} {} are asked for and {} are built",
                      point_text(at), asked, what, most);
    return most;
}

// The particle systems of one flock, at its centre.
std::vector<NodeHandle> flock_nodes(ks::graph::Graph& graph, NodeHandle root, std::uint32_t birds,
                                    glm::vec3 at, const std::optional<MaterialResource>& material) {
    const std::size_t count = 3 * std::size_t{birds} / particles_per_node + 1;
    std::vector<NodeHandle> nodes;
    for (std::size_t i = 0; i < count; ++i) {
        // Birds fly hundreds of metres round the node's own unit box: the
        // view's culling would drop the whole flock.
        auto base =
            ks::base::BaseBuilder()
                .with_name("life_murmuration")
                .with_frustum_culling(false)
                .with_local_transform(ks::transform::TransformBuilder().with_local_position(at).build());
        const NodeHandle node =
            ks::particle_system::ParticleSystemBuilder(std::move(base))
                .with_material(material ? *material
                                        : ks::particle_system::ParticleSystem::new_particle_material())
                .with_acceleration(glm::vec3(0.0f))
                .with_visible_distance(1000000.0f)
                .with_playing(false)
                .build(graph);
        graph.link_nodes(node, root);
        scene::env_probes::keep_out_of_captures(graph, node);
        nodes.push_back(node);
    }
    return nodes;
}

std::optional<MaterialResource> flock_material() {
    MaterialResource material = scene::map_render::shader_material("flock");
    auto guard = material.untyped.lock();
    auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (m != nullptr) m->set_property("birdColor", glm::vec3(0.07f, 0.07f, 0.08f));
    return material;
}

void check_root(const ks::graph::Graph& graph, NodeHandle root) {
    if (!graph.is_valid_handle(root)) common::panic("the map's root is a live node of the scene graph");
    const glm::mat4 g = graph[root].base().global_transform;
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const float d = g[c][r] - (c == r ? 1.0f : 0.0f);
            sum += d * d;
        }
    if (std::sqrt(sum) < 1e-4f) return;
    common::panic(
        fmt::format("the map's root is moved or turned ({}), and its swarms are drawn in the world's frame",
                    matrix_text(g)));
}

// The flight's first three visits, as the log shows when they pass.
std::string visits_text(const traffic::Flight& flight) {
    std::string text;
    for (std::uint64_t v = 1; v <= 3; ++v) {
        const double at = (static_cast<double>(v) - flight.phase) * flight.every +
                          static_cast<double>(flight.travel) / (2.0 * flight.speed);
        if (!text.empty()) text += ", ";
        text += fmt::format("{:.0f} s over {}", static_cast<float>(at), point_text(flight.visit(v).middle));
    }
    return text;
}

}  // namespace

std::string_view kind_name(sc::Vessel vessel) {
    return sc::vessel_words[static_cast<std::size_t>(vessel) % sc::vessel_words.size()];
}
std::string_view kind_name(sc::Craft craft) {
    return sc::craft_words[static_cast<std::size_t>(craft) % sc::craft_words.size()];
}
float vessel_length(sc::Vessel vessel) {
    return vessel_row(vessel).length;
}

std::optional<Parade> parade_from(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t comma = value->find(',', at);
        fields.push_back(
            value->substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    const auto usage = [&] {
        common::panic(fmt::format("{}={}: it takes <kind>,<x>,<y>,<z>[,lit]", parade_variable, *value));
    };
    if (fields.size() < 4) usage();
    std::array<float, 3> xyz{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto n = number_of(fields[i + 1]);
        if (!n) usage();
        xyz[i] = *n;
    }
    const std::string_view kind = trimmed(fields[0]);
    const bool lit = fields.size() > 4 && trimmed(fields[4]) == "lit";
    Parade parade;
    parade.name = std::string(kind);
    parade.origin = {xyz[0], xyz[1], xyz[2]};
    const auto vessel = std::find(sc::vessel_words.begin(), sc::vessel_words.end(), kind);
    if (vessel != sc::vessel_words.end()) {
        const auto v = static_cast<sc::Vessel>(vessel - sc::vessel_words.begin());
        for (std::uint64_t k = 0; k < 4; ++k) parade.models.push_back(traffic::vessel_model(v, k, lit));
        const VesselRow& row = vessel_row(v);
        parade.spacing = std::max(0.6f * row.length, row.parade_factor * row.length);
    } else if (kind == "helicopter") {
        parade.models = helicopters();
        parade.spacing = 45.0f;
    } else if (kind == "blimp") {
        parade.models = {traffic::blimp()};
        parade.spacing = 90.0f;
    } else if (kind == "plane") {
        parade.models = planes();
        traffic::Model towing = traffic::plane(0, true);
        const traffic::Model banner = traffic::banner();
        towing.facets.insert(towing.facets.end(), banner.facets.begin(), banner.facets.end());
        parade.models.push_back(std::move(towing));
        parade.spacing = 35.0f;
    } else if (kind == "jet") {
        parade.models = {traffic::jet()};
        parade.spacing = 90.0f;
    } else {
        common::panic(fmt::format("{}={}: '{}' is none of the vessels {} or the aircraft {}", parade_variable,
                                  *value, kind, common::quoted_list(sc::vessel_words),
                                  common::quoted_list(sc::craft_words)));
    }
    common::log::info(scene::map_render::log_target, "{}: {} looks of {} in a row from {}, {:.0f} m apart",
                      parade_variable, parade.models.size(), parade.name, point_text(parade.origin),
                      parade.spacing);
    return parade;
}

Murmuration build_murmuration(const sc::Murmuration& swarm, std::uint64_t seed, glm::vec3 position,
                              float spacing, float cruise, float spread) {
    const std::uint32_t n = std::min(swarm.birds, most_birds);
    const float R = spread * swarm.radius;
    const float A = 0.9f * spacing * std::cbrt(static_cast<float>(n));
    const auto u = [&](std::uint64_t k) { return hash_unit(seed, k); };
    const float s500 = std::sin(two_pi * u(500)), s501 = std::sin(two_pi * u(501)),
                s502 = std::sin(two_pi * u(502));
    const float c503 = std::cos(two_pi * u(503)), s504 = std::sin(two_pi * u(504));
    const float sin1 = std::sin(two_pi * u(1)), cos1 = std::cos(two_pi * u(1));
    const glm::vec3 B(0.4f * R * (0.65f * s500 + 0.35f * s501), 0.08f * R * s502,
                      0.4f * R * (0.65f * c503 + 0.35f * s504));
    Murmuration flock;
    flock.birds.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t b = 6 * std::uint64_t{i} + 1;
        const auto r = [&](std::uint64_t k) { return u(b + k); };
        Bird& bird = flock.birds[i];
        bird.position = B + glm::vec3(0.8f * A * (2.0f * r(1) - 1.0f), 0.2f * A * (2.0f * r(2) - 1.0f),
                                      0.6f * A * (2.0f * r(3) - 1.0f));
        const float e = 2.0f * r(4) - 1.0f;
        const float w = std::sqrt(std::max(1.0f - e * e, 0.0f));
        const float phi = two_pi * r(5);
        const glm::vec3 V(0.2f * w * std::cos(phi) + cos1, 0.2f * e, 0.2f * w * std::sin(phi) + sin1);
        bird.velocity = cruise * V / std::sqrt(glm::dot(V, V));
        bird.pull = 1.0f + 0.35f * (2.0f * r(6) - 1.0f);
    }
    flock.previous.reserve(n);
    for (const Bird& bird : flock.birds) flock.previous.push_back(bird.position);
    flock.grid.starts.assign(Grid::buckets + 1, 0);
    flock.grid.cell = 2.6f * spacing;
    flock.accel.assign(n, glm::vec3(0.0f));
    flock.startled.assign(n, 0);
    flock.seed = seed;
    flock.center = position;
    flock.radius = R;
    return flock;
}

std::vector<Pyramid> build_pyramids(std::uint32_t count, std::uint64_t seed, float R) {
    constexpr std::array<std::array<std::uint8_t, 3>, 4> colours{
        {{0xFF, 0x2E, 0xA6}, {0x2E, 0xE6, 0xFF}, {0xA4, 0x5C, 0xFF}, {0xFF, 0xA5, 0x3A}}};
    std::vector<Pyramid> pyramids(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto r = [&](std::uint64_t k) { return hash_unit(seed, 22 * std::uint64_t{i} + k); };
        Pyramid& p = pyramids[i];
        const float size = std::pow(r(1), 1.6f);
        p.width = 12.0f + 48.0f * size;
        p.length = p.width * (0.7f + 0.6f * r(2));
        p.lift = 1.05f * std::max(0.75f * p.length, std::sqrt((p.length / 4.0f) * (p.length / 4.0f) +
                                                              p.width * p.width / 2.0f));
        const float e3 = 2.0f * r(3) - 1.0f;
        const float s3 = std::sqrt(std::max(1.0f - e3 * e3, 0.0f));
        p.position = 0.5f * R * std::sqrt(r(5)) *
                     glm::vec3(s3 * std::cos(two_pi * r(4)), 0.25f * e3, s3 * std::sin(two_pi * r(4)));
        p.velocity = 10.0f * unit_direction(2.0f * r(15) - 1.0f, two_pi * r(16));
        const glm::vec3 axis = unit_direction(2.0f * r(6) - 1.0f, two_pi * r(7));
        const glm::vec3 h = 0.5f * (two_pi * r(8)) * axis;
        const float hh = glm::dot(h, h);
        if (hh > 0x1p-46f) {
            const float a = std::sqrt(hh);
            const glm::vec3 v = h / a * std::sin(a);
            p.spin = glm::quat(std::cos(a), v.x, v.y, v.z);
        }
        const float omega = (15.0f + 95.0f * r(11)) * std::numbers::pi_v<float> / 180.0f;
        p.omega = p.target_omega = omega * unit_direction(2.0f * r(9) - 1.0f, two_pi * r(10));
        p.spin_change_at = 3.0f + 7.0f * r(17);
        p.slot_across = 2.0f * r(12) - 1.0f;
        p.slot_up = r(13);
        p.slot_along = 2.0f * r(14) - 1.0f;
        p.cruise = r(18);
        p.agility = 0.5f * (1.0f - size) + 0.5f * r(19);
        p.pace_phase = two_pi * r(20);
        p.pace_period = 0.7f + 0.6f * r(21);
        p.pulse_phase = two_pi * r(22);
        p.colour = colours[i % 4];
        p.previous_position = p.position;
        p.previous_spin = p.spin;
    }
    return pyramids;
}

namespace {

// What the swarms of one load share while they are made: the scene, the
// look knobs, the starlings' material made on first need, and the meshes
// and materials kept in the swarms.
struct SwarmBuild {
    ks::graph::Graph& graph;
    NodeHandle root;
    Swarms& swarms;
    settings::look_tune::LookTune look;
    std::optional<MaterialResource> flock;
    bool flock_made;

    const MaterialResource& life_material() {
        life_mesh_material(swarms.life_material);
        return *swarms.life_material;
    }
    std::size_t traffic_mesh_of(std::string_view kind) {
        return traffic_mesh(swarms.traffic_meshes, graph, root, kind, life_material());
    }
};

// The parade the environment asks for, when it names one.
std::optional<Parade> parade_asked() {
    std::optional<std::string_view> asked;
    if (const char* value = std::getenv(std::string(parade_variable).c_str());
        value != nullptr && valid_text(value))
        asked = value;
    return parade_from(asked);
}

void add_murmuration(SwarmBuild& b, const sc::Murmuration& m, const PlacedSwarm& one) {
    if (!b.flock_made) {
        b.flock = flock_material();
        b.flock_made = true;
    }
    const std::vector<double>& spread = sc::environment_rule_list("STARLING_SPREAD");
    if (spread.size() != 1)
        common::panic(fmt::format("environment_rules.csv: the rule {} is a list {}, not one number",
                                  "STARLING_SPREAD", fmt::join(spread, ", ")));
    Murmuration built = build_murmuration(m, one.seed, one.position, b.look.starling_spacing,
                                          b.look.starling_cruise, static_cast<float>(spread.front()));
    const auto n = static_cast<std::uint32_t>(built.birds.size());
    built.nodes = flock_nodes(b.graph, b.root, n, one.position, b.flock);
    common::log::info(scene::map_render::log_target,
                      "murmuration of {} starlings drawn as {} in {} calls, in {:.0f} m of air round {}", n,
                      3 * n, built.nodes.size(), built.radius, point_text(one.position));
    b.swarms.murmurations.push_back(std::move(built));
}

void add_skein(SwarmBuild& b, const sc::Skein& s, const PlacedSwarm& one) {
    Skein skein;
    skein.mesh = LiveMesh::make(b.graph, b.root, "life_skein", b.life_material());
    skein.model = goose_model();
    skein.seed = one.seed;
    skein.center = one.position;
    skein.geese = capped(s.geese, most_geese, "geese", one.position);
    skein.heading = s.heading;
    skein.travel = s.travel;
    skein.speed = s.speed;
    skein.every = s.every;
    skein.phase = s.phase;
    b.swarms.skeins.push_back(std::move(skein));
}

void add_holograms(SwarmBuild& b, const sc::Holograms& h, const PlacedSwarm& one) {
    if (!b.swarms.hologram_material)
        b.swarms.hologram_material = scene::map_render::shader_material("sky_hologram");
    Holograms group;
    group.mesh = LiveMesh::make(b.graph, b.root, "life_holograms", *b.swarms.hologram_material);
    const std::uint32_t count = capped(h.pyramids, most_pyramids, "pyramids", one.position);
    group.pyramids = build_pyramids(count, one.seed, h.radius);
    group.pushes.assign(count, glm::vec3(0.0f));
    group.wander_seed = group.event_seed = one.seed;
    group.event_counter = 22 * std::uint64_t{count};
    group.origin = one.position;
    group.wander_scale = h.radius;
    b.swarms.holograms.push_back(std::move(group));
}

void add_fleet(SwarmBuild& b, const sc::Fleet& f, const PlacedSwarm& one) {
    FleetEntry entry;
    entry.mesh = b.traffic_mesh_of(kind_name(f.vessel));
    const std::uint32_t ships = capped(f.ships, most_ships, "ships", one.position);
    for (std::uint32_t k = 0; k < ships; ++k)
        entry.fleet.models.push_back(traffic::vessel_model(f.vessel, one.seed + k, f.lit));
    entry.fleet.seed = one.seed;
    entry.fleet.center = one.position;
    entry.fleet.radius = f.radius;
    entry.fleet.speed = f.speed;
    entry.fleet.turn = f.turn;
    entry.fleet.phase = f.phase;
    entry.fleet.vessel = f.vessel;
    b.swarms.fleets.push_back(std::move(entry));
}

std::vector<traffic::Model> craft_models(sc::Craft craft) {
    switch (craft) {
        case sc::Craft::Helicopter:
            return helicopters();
        case sc::Craft::Blimp:
            return {traffic::blimp()};
        case sc::Craft::Plane:
            return planes();
        case sc::Craft::Jet:
            return {traffic::jet()};
    }
    return {};
}

void add_flight(SwarmBuild& b, const sc::Flight& a, const PlacedSwarm& one) {
    FlightEntry entry;
    entry.mesh = b.traffic_mesh_of(kind_name(a.craft));
    traffic::Flight& flight = entry.flight;
    const bool formation = a.craft == sc::Craft::Blimp || a.craft == sc::Craft::Jet;
    flight.count = formation ? capped(a.count, most_aircraft, "aircraft", one.position) : 1;
    flight.models = craft_models(a.craft);
    flight.banner = traffic::banner();
    flight.seed = one.seed;
    flight.heading = a.heading;
    flight.travel = a.travel;
    flight.speed = a.speed;
    flight.every = a.every;
    flight.phase = a.phase;
    flight.circle = a.circle;
    flight.laps = a.laps;
    flight.circling = a.circling;
    flight.center = one.position;
    flight.craft = a.craft;
    common::log::info(scene::map_render::log_target,
                      "flight of {}: visits pass over their middle at {} on the life's clock",
                      kind_name(a.craft), visits_text(flight));
    b.swarms.flights.push_back(std::move(entry));
}

void add_swarm(SwarmBuild& b, const PlacedSwarm& one) {
    common::log::info(scene::map_render::log_target, "swarm {} at {}", swarm_text(one.swarm),
                      point_text(one.position));
    if (const auto* m = std::get_if<sc::Murmuration>(&one.swarm))
        add_murmuration(b, *m, one);
    else if (const auto* s = std::get_if<sc::Skein>(&one.swarm))
        add_skein(b, *s, one);
    else if (const auto* h = std::get_if<sc::Holograms>(&one.swarm))
        add_holograms(b, *h, one);
    else if (const auto* f = std::get_if<sc::Fleet>(&one.swarm))
        add_fleet(b, *f, one);
    else if (const auto* a = std::get_if<sc::Flight>(&one.swarm))
        add_flight(b, *a, one);
}

void log_swarms(const Swarms& swarms) {
    std::uint64_t birds = 0, pyramids = 0;
    for (const Murmuration& m : swarms.murmurations) birds += m.birds.size();
    for (const Holograms& h : swarms.holograms) pyramids += h.pyramids.size();
    common::log::info(
        scene::map_render::log_target,
        "swarms: {} murmurations of {} starlings, {} skeins of geese, {} hologram pyramids, {} fleets "
        "and {} flights in {} draw calls",
        swarms.murmurations.size(), birds, swarms.skeins.size(), pyramids, swarms.fleets.size(),
        swarms.flights.size(), swarms.traffic_meshes.size());
}

}  // namespace

Swarms Swarms::make(ks::graph::Graph& graph, NodeHandle root, std::vector<PlacedSwarm> placed,
                    std::vector<FarTrail> far) {
    std::optional<Parade> parade = parade_asked();
    Swarms swarms;
    if (placed.empty() && far.empty() && !parade) return swarms;
    check_root(graph, root);

    SwarmBuild b{graph, root, swarms, settings::look_tune::look(), std::nullopt, false};
    for (const PlacedSwarm& one : placed) add_swarm(b, one);
    if (parade) {
        const std::size_t mesh = b.traffic_mesh_of(parade->name);
        swarms.parade = ParadeEntry{mesh, std::move(*parade)};
    }
    for (const FarTrail& trail : far) swarms.far_trails.push_back({b.traffic_mesh_of("jet"), trail});

    if (b.flock) swarms.materials.push_back(*b.flock);
    if (swarms.life_material) swarms.materials.push_back(*swarms.life_material);
    if (swarms.hologram_material) swarms.materials.push_back(*swarms.hologram_material);
    log_swarms(swarms);
    return swarms;
}

// The goose.

namespace {

struct Ring {
    float z, r;
};

// A body of revolution: ring point k of station (z, r) is point(r, θ_k, z).
template <class Point, class Colour>
void revolve(std::vector<Facet>& out, std::span<const Ring> stations, int sides, Point point, Colour colour) {
    for (std::size_t j = 0; j + 1 < stations.size(); ++j) {
        const Ring a = stations[j], b = stations[j + 1];
        for (int k = 0; k < sides; ++k) {
            const float t0 = two_pi * static_cast<float>(k) / static_cast<float>(sides);
            const float t1 = two_pi * static_cast<float>(k + 1) / static_cast<float>(sides);
            const glm::vec3 a0 = point(a.r, t0, a.z), a1 = point(a.r, t1, a.z);
            const glm::vec3 b0 = point(b.r, t0, b.z), b1 = point(b.r, t1, b.z);
            const Rgba c = colour(a0, a1, b0, b1);
            const auto add = [&](glm::vec3 p, glm::vec3 q, glm::vec3 s) {
                out.push_back({traffic::paint::Plain{}, traffic::motion::Rigid{}, {p, q, s}, c});
            };
            if (a.r <= 1e-6f) {
                add(a0, b1, b0);
            } else if (b.r <= 1e-6f) {
                add(a0, a1, b0);
            } else {
                add(a0, a1, b1);
                add(a0, b1, b0);
            }
        }
    }
}

}  // namespace

std::vector<Facet> goose_model() {
    std::vector<Facet> out;
    out.reserve(91);
    const Rgba light = traffic::rgb(0xD2C9BA), brown = traffic::rgb(0x6B5C4C), black = traffic::rgb(0x151515);
    const Rgba white = traffic::rgb(0xEEEBE4);
    constexpr std::array<Ring, 6> body{{{-1.35f, 0.0f},
                                        {-1.125f, 0.2025f},
                                        {-0.585f, 0.36f},
                                        {0.18f, 0.3825f},
                                        {0.675f, 0.2925f},
                                        {0.945f, 0.135f}}};
    revolve(
        out, body, 6,
        [](float r, float t, float z) { return glm::vec3(r * std::cos(t), 0.85f * r * std::sin(t), z); },
        [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
            const glm::vec3 mean = (a + b + c + d) * 0.25f;
            return mean.y < -0.25f * std::sqrt(mean.x * mean.x + mean.y * mean.y) ? light : brown;
        });
    constexpr std::array<Ring, 2> neck{{{0.81f, 0.126f}, {1.8f, 0.099f}}};
    revolve(
        out, neck, 4,
        [](float r, float t, float z) { return glm::vec3(r * std::cos(t), 0.18f + r * std::sin(t), z); },
        [&](glm::vec3, glm::vec3, glm::vec3, glm::vec3) { return black; });
    constexpr std::array<Ring, 4> head{{{1.755f, 0.0f}, {1.845f, 0.144f}, {2.115f, 0.135f}, {2.25f, 0.0f}}};
    revolve(
        out, head, 5,
        [](float r, float t, float z) {
            return glm::vec3(r * std::cos(t), 0.2025f + 0.9f * r * std::sin(t), z);
        },
        [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
            return (a.y + b.y + c.y + d.y) * 0.25f < 0.2025f ? white : black;
        });
    out.push_back({traffic::paint::Plain{},
                   traffic::motion::Rigid{},
                   {glm::vec3(-0.225f, 0.045f, -1.26f), glm::vec3(0.225f, 0.045f, -1.26f),
                    glm::vec3(0.0f, 0.0675f, -1.71f)},
                   black});
    const Rgba inner = traffic::rgb(0x5F5143), outer = traffic::rgb(0x2B2520);
    for (const float s : {1.0f, -1.0f}) {
        const auto w = [&](float x, float z) { return glm::vec3(x * s, 0.09f, z); };
        const auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, Rgba colour,
                              bool is_outer) {
            const traffic::motion::Wing motion{is_outer, s};
            if (s > 0.0f) {
                out.push_back({traffic::paint::Plain{}, motion, {a, b, c}, colour});
                out.push_back({traffic::paint::Plain{}, motion, {a, c, d}, colour});
            } else {
                out.push_back({traffic::paint::Plain{}, motion, {a, d, c}, colour});
                out.push_back({traffic::paint::Plain{}, motion, {a, c, b}, colour});
            }
        };
        quad(w(0.27f, 0.405f), w(1.17f, 0.36f), w(1.17f, -0.405f), w(0.27f, -0.495f), inner, false);
        quad(w(1.17f, 0.36f), w(2.25f, 0.045f), w(2.115f, -0.225f), w(1.17f, -0.405f), outer, true);
    }
    return out;
}

}  // namespace client::life
