#include "client/session/frame/scene_dressing.hpp"

#include "client/session/frame/frame_materials.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/life/swarms.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/renderer/deferred_light_renderer.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace client::session::frame {
namespace {

namespace ks = kelvane_impl::scene;

// A fraction in [0, 1): negative remainders raised by 1, and a remainder that
// rounds up to 1 in single precision taken as 0.
float fraction(double x, double period) {
    double r = std::fmod(x / period, 1.0);
    if (r < 0.0) r += 1.0;
    const float f = static_cast<float>(r);
    return f >= 1.0f ? 0.0f : f;
}

// Two rotations that turn alike, q and −q, count as equal.
bool same_turn(const glm::quat& a, const glm::quat& b) {
    return a == b || a == -b;
}

void turn_node(ks::graph::Graph& graph, ks::graph::NodeHandle node, const glm::quat& rotation) {
    if (!graph.is_valid_handle(node)) return;
    auto& transform = graph[node].base_mut().local_transform_mut();
    if (!same_turn(transform.local_rotation().get(), rotation)) transform.set_local_rotation(rotation);
}

void place_node(ks::graph::Graph& graph, ks::graph::NodeHandle node, glm::vec3 position) {
    if (!graph.is_valid_handle(node)) return;
    auto& transform = graph[node].base_mut().local_transform_mut();
    if (transform.local_position().get() != position) transform.set_local_position(position);
}

// The camera's fog from the map's own and the player's choice; the sky dome
// draws in the same fog.
void place_fog_for_frame(ks::Scene& scene, const scene::MapNodes& nodes, bool fog_on) {
    scene::FogView view;
    if (nodes.map_fog) {
        view.has_map_fog = true;
        view.start = nodes.map_fog->start;
        view.end = nodes.map_fog->end;
        view.density = nodes.map_fog->density;
    }
    view.ground = nodes.fog_ground;
    view.on = fog_on;
    ks::SceneRenderingOptions options = scene.rendering_options.get();
    scene::map_render::place_fog(options, view);
    if (!(options == scene.rendering_options.get())) {
        scene.rendering_options.get_value_mut_silent() = options;
        scene.rendering_options.mark_modified();
    }
    if (nodes.sky) scene::map_render::fog_forward(nodes.sky->dome, scene.rendering_options.get());
}

void shadow_cascades(ks::graph::Graph& graph, const scene::SunNode& sun, const SceneView& view,
                     float far_every) {
    if (!graph.is_valid_handle(sun.node)) return;
    auto* light = graph[sun.node].cast_mut<ks::light::directional::DirectionalLight>();
    if (light == nullptr) return;
    ks::light::directional::CsmOptions csm = light->csm_options.get();
    csm.split_options = ks::light::directional::frustum_split::Absolute{
        cascade_far_planes(glm::length(view.eye - view.map_centre), view.view_share)};
    csm.far_every = far_cascade_every(far_every);
    if (!(csm == light->csm_options.get())) light->set_csm_options(std::move(csm));
}

// The sun swung round the vertical once every `period` s from where the map put it.
void orbit_sun(ks::graph::Graph& graph, const scene::SunNode& sun, double clock, float period) {
    constexpr double turn = 6.283185307179586;
    const double angle = std::fmod(turn * clock / std::max(static_cast<double>(period), 1.0), turn);
    const glm::quat spin = glm::angleAxis(static_cast<float>(angle), glm::vec3(0.0f, 1.0f, 0.0f));
    turn_node(graph, sun.node, spin * sun.rotation);
}

}  // namespace

glm::vec3 raised_sun(glm::vec3 direction, float least_degrees) {
    game::track::Sun sun;
    sun.direction = {direction.x, direction.y, direction.z};
    return scene::map_render::sun_direction(sun, least_degrees);
}

bool aim_lowest_sun(ks::graph::Graph& graph, scene::SunNode& sun, float least_degrees) {
    if (least_degrees == sun.least_sun_degrees) return false;
    sun.least_sun_degrees = least_degrees;
    std::optional<game::track::Sun> map_sun;
    if (sun.map_direction) {
        map_sun.emplace();
        map_sun->direction = *sun.map_direction;
    }
    turn_node(graph, sun.node,
              scene::map_render::sun_rotation(scene::map_render::sun_direction(map_sun, least_degrees)));
    return true;
}

std::array<float, 3> cascade_far_planes(float distance, float share) {
    return {30.0f + share * (0.8f * distance - 30.0f), 90.0f + share * (1.05f * distance - 90.0f),
            250.0f + share * (1.6f * distance - 250.0f)};
}

std::uint32_t far_cascade_every(float knob) {
    return std::max<std::uint32_t>(common::saturating_cast<std::uint32_t>(std::round(knob)), 1);
}

glm::vec3 sky_dome_position(const scene::SkyDome& dome, glm::vec3 eye, float taken_share) {
    if (!(taken_share > 0.0f)) return dome.rest_position;
    return dome.rest_position + glm::vec3(eye.x - dome.centre.x, 0.0f, eye.z - dome.centre.z);
}

CloudDrift cloud_drift(double t, float cloud_speed, std::array<float, 2> heading) {
    const double d = std::fmod(static_cast<double>(cloud_speed) * t * 4.24, 8190.0);
    const double qx = heading[0] * d, qz = heading[1] * d;
    CloudDrift drift;
    drift.gather = {fraction(0.6 * qz + 0.8 * qx, 70.0), fraction(0.8 * qz - 0.6 * qx, 70.0)};
    drift.shape = {fraction(qx, 9.0), fraction(qz, 9.0)};
    drift.lump = {fraction(qx, 4.2), fraction(qz, 4.2)};
    drift.billow = {fraction(qx, 1.3), fraction(qz, 1.3)};
    return drift;
}

float shader_clock(double t) {
    double r = std::fmod(t, 3600.0);
    if (r < 0.0) r += 3600.0;
    const float clock = static_cast<float>(r);
    return clock >= 3600.0f ? 0.0f : clock;
}

std::optional<ks::SceneMirror> probe_mirror(const scene::env_probes::EnvProbes& probes, glm::vec3 eye) {
    // A track without a racing line hangs no route probes: nothing to mirror.
    if (probes.captures.empty()) return std::nullopt;
    const auto [a, b, blend] = scene::env_probes::EnvProbes::pair_at(probes.strands, eye);
    const std::uint64_t most = std::min(probes.captures.size(), probes.positions.size());
    if (a >= most || b >= most) common::panic("index out of bounds: the probe index is beyond the captures");
    return ks::SceneMirror{probes.captures[a], probes.captures[b], probes.positions[a], probes.positions[b],
                           blend};
}

bool probes_captured(const ks::graph::Graph& graph, const scene::env_probes::EnvProbes& probes) {
    bool all = true;
    for (const ks::graph::NodeHandle node : probes.probes) {
        const auto* probe =
            graph.is_valid_handle(node) ? graph[node].cast<ks::probe::ReflectionProbe>() : nullptr;
        if (probe == nullptr) common::panic("a probe node is a reflection probe");
        all = all && probe->updated;
    }
    return all;
}

std::vector<std::uint64_t> ground_samples_to_visit(std::uint64_t& index, std::uint64_t count) {
    std::vector<std::uint64_t> visited;
    const std::uint64_t visits = std::min<std::uint64_t>(count, 8);
    visited.reserve(visits);
    for (std::uint64_t i = 0; i < visits; ++i) {
        index = index + 1 >= count ? 0 : index + 1;
        visited.push_back(index);
    }
    return visited;
}

std::optional<float> highest_ground(std::span<const std::optional<float>> hit_heights, float base) {
    std::optional<float> highest;
    for (const std::optional<float>& hit : hit_heights)
        if (hit && (!highest || *hit - base > *highest)) highest = *hit - base;
    return highest;
}

void sweep_ground(life::Holograms& group, const std::optional<FollowedCar>& car,
                  const game::sim::collision::CollisionWorld* world, float look_ahead) {
    namespace sim = game::sim;
    group.car_seen = car.has_value();
    if (car) {
        group.car_position = car->position;
        group.car_velocity = car->velocity;
    }
    const glm::vec3 base = group.origin;
    const sim::Vec3 down = sim::Vec3::from_f32(0.0f, -1.0f, 0.0f);
    const sim::Fixed reach = sim::Fixed::from_f64(2500.0);
    for (const std::uint64_t i : ground_samples_to_visit(group.probe_cursor, group.pyramids.size())) {
        life::Pyramid& pyramid = group.pyramids[i];
        if (world == nullptr) {
            pyramid.grounded = false;
            continue;
        }
        const glm::vec3 p = pyramid.position + base;
        std::array<std::optional<float>, 3> hits;
        const std::array<glm::vec3, 3> tried{p, p + 0.2f * pyramid.velocity,
                                             p + look_ahead * pyramid.velocity};
        for (std::size_t k = 0; k < tried.size(); ++k) {
            // From 20 m over the point, or over the group's origin when the point lies below it.
            const glm::vec3 at = tried[k];
            const sim::Vec3 origin = sim::Vec3::from_f32(at.x, std::max(base.y, at.y) + 20.0f, at.z);
            if (const auto hit = world->raycast(origin, down, reach))
                hits[k] = static_cast<float>(hit->point.y.to_f64());
        }
        const std::optional<float> highest = highest_ground(hits, base.y);
        pyramid.grounded = highest.has_value();
        if (highest) pyramid.ground_height = *highest;
    }
}

void sky_frame(ks::Scene& scene, const scene::SkyMaterials& sky, double t) {
    const float clock = shader_clock(t);
    const CloudDrift drift = cloud_drift(t, sky.cloud_speed, sky.cloud_heading);
    for (const auto* material : {&sky.dome, &sky.clouds})
        with_material(*material, [&](kelvane_material::Material& m) {
            m.set_property("time", clock);
            m.set_property("driftGather", drift.gather);
            m.set_property("driftShape", drift.shape);
            m.set_property("driftLump", drift.lump);
            m.set_property("driftBillow", drift.billow);
        });
    if (scene.sky_cache) scene.sky_cache->clock = clock;
}

void water_frame(scene::WaterNodes& water, double t) {
    const std::span<const glm::vec4> list = water.rings.list();
    const std::vector<glm::vec4> rings(list.begin(), list.end());
    const float clock = shader_clock(t);
    const auto count = static_cast<std::int32_t>(rings.size());
    for (const auto& [look, material] : water.materials)
        with_material(material, [&](kelvane_material::Material& m) {
            m.set_property("time", clock);
            m.set_property("ringCount", count);
            m.set_property("rings", rings);
        });
}

std::optional<ks::SceneMirror> dress_scene(ks::Scene& scene, scene::MapNodes& nodes,
                                           const SceneFrame& frame) {
    ks::graph::Graph& graph = scene.graph;
    const SceneView& view = frame.view;
    kelvane_impl::renderer::REFLECTION_SHADE.store(frame.look.reflection_shade);
    aim_lowest_sun(graph, nodes.sun, frame.look.least_sun_degrees);
    if (nodes.sky_dome.present)
        place_node(graph, nodes.sky_dome.node, sky_dome_position(nodes.sky_dome, view.eye, view.taken_share));
    place_fog_for_frame(scene, nodes, frame.fog_on);
    std::optional<ks::SceneMirror> to_bind;
    if (nodes.probes) {
        // The lighting reflects the captures around the eye at once; the
        // materials wait until every capture is made, so none shows an empty one.
        if (std::optional<ks::SceneMirror> mirror = probe_mirror(*nodes.probes, view.eye)) {
            if (probes_captured(graph, *nodes.probes)) to_bind = *mirror;
            scene.mirror = std::move(*mirror);
        }
    }
    shadow_cascades(graph, nodes.sun, view, frame.look.shadow_far_every);
    if (frame.sun_orbit) orbit_sun(graph, nodes.sun, frame.clock, *frame.sun_orbit);
    return to_bind;
}

void dress_clocks(ks::Scene& scene, scene::MapNodes& nodes, double t) {
    if (nodes.sky) sky_frame(scene, *nodes.sky, t);
    if (nodes.water) water_frame(*nodes.water, t);
}

std::optional<ks::SceneMirror> dress_frame(Session& s, ks::Scene& scene, glm::vec3 eye, float taken_share,
                                           double clock, const DressOptions& options) {
    if (!s.drawing.map_nodes) return std::nullopt;
    SceneFrame frame;
    frame.view.eye = eye;
    frame.view.taken_share = taken_share;
    if (s.drawing.aerial_view) {
        frame.view.view_share = s.drawing.aerial_view->distance;
        frame.view.map_centre = s.drawing.aerial_view->centre;
    }
    frame.clock = clock;
    frame.sun_orbit = options.sun_orbit;
    frame.fog_on = options.fog_on;
    frame.look = settings::look_tune::look();
    return dress_scene(scene, *s.drawing.map_nodes, frame);
}

void sweep_frame_ground(Session& s) {
    if (!s.drawing.map_extras || !s.drawing.map_extras->swarms) return;
    std::optional<FollowedCar> car;
    if (s.drawing.followed) car = FollowedCar{s.drawing.followed->position, s.drawing.followed->velocity};
    const game::sim::collision::CollisionWorld* world = s.track ? &s.track->collision : nullptr;
    const float look_ahead = settings::look_tune::look().holo_look_ahead;
    for (life::Holograms& group : s.drawing.map_extras->swarms->holograms)
        sweep_ground(group, car, world, look_ahead);
}

void dress_frame_clocks(Session& s, ks::Scene& scene, double clock) {
    if (!s.drawing.map_nodes) return;
    scene::MapNodes& nodes = *s.drawing.map_nodes;
    // The rings this frame's ticks raised, on the clock the shader wraps.
    const std::vector<WaterRing> raised = std::exchange(s.effects.water_rings, {});
    if (nodes.water)
        for (const WaterRing& ring : raised)
            nodes.water->ring(static_cast<float>(ring.at.x), static_cast<float>(ring.at.y),
                              shader_clock(ring.time), ring.strength);
    dress_clocks(scene, nodes, clock);
}

bool watch_drawn(TrackDrawing& drawing, const ks::graph::Graph& graph) {
    if (!drawing.map_nodes || !drawing.drawn) return false;
    return drawing.drawn->see(scene::surface_look::count_drawn(graph, drawing.map_nodes->root),
                              scene::map_render::log_target);
}

}  // namespace client::session::frame
