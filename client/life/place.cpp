// Swarms::place: the frame's duties in order. The life clock runs whole
// steps of 1/30 s for the flocks and holograms, at most four a frame so a
// slow frame drops time instead of falling behind; everything else is drawn
// straight from the life time.

#include <algorithm>
#include <cmath>

#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/panic.hpp"

namespace client::life {

namespace ks = kelvane_impl::scene;

namespace {

constexpr int most_steps = 4;

template <class F>
void with_material(const std::optional<MaterialResource>& material, F&& change) {
    if (!material) return;
    auto guard = material->untyped.lock();
    auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (m != nullptr) change(*m);
}

LiveMesh& traffic_mesh_at(std::vector<TrafficMesh>& meshes, std::size_t index) {
    if (index >= meshes.size())
        common::panic("a traffic mesh index of the life lies inside its traffic meshes");
    return meshes[index].mesh;
}

}  // namespace

ClockTick Swarms::advance(float life_time) {
    float dt = last_time_set ? life_time - last_time : 0.0f;
    last_time_set = true;
    last_time = life_time;
    // A jump either way runs no step; the frames after go on from the new time.
    if (!(dt >= 0.0f && dt <= 1.0f)) dt = 0.0f;
    step_debt += dt;
    ClockTick tick;
    while (step_debt >= life_step && tick.steps < most_steps) {
        step_debt -= life_step;
        ++tick.steps;
    }
    step_debt = std::min(step_debt, life_step);
    tick.blend = step_debt / life_step;
    return tick;
}

void Swarms::place(ks::graph::Graph& graph, float life_time) {
    const settings::look_tune::LookTune look = settings::look_tune::look();
    const ClockTick tick = advance(life_time);
    for (int i = 0; i < tick.steps; ++i) {
        for (Murmuration& flock : murmurations) step_murmuration(flock, look);
        for (Holograms& group : holograms) step_holograms(group, look);
    }
    for (Murmuration& flock : murmurations) {
        draw_murmuration(flock, tick.blend, look);
        hand_over(graph, flock);
    }
    for (Skein& skein : skeins) {
        draw_skein(skein, life_time);
        skein.mesh.upload(graph);
    }
    for (Holograms& group : holograms) {
        draw_holograms(group, tick.blend);
        group.mesh.upload(graph);
    }
    for (TrafficMesh& mesh : traffic_meshes) {
        mesh.mesh.vertices.clear();
        mesh.mesh.late_vertices.clear();
    }
    for (FleetEntry& fleet : fleets)
        draw_fleet(traffic_mesh_at(traffic_meshes, fleet.mesh), fleet, life_time);
    for (FlightEntry& flight : flights)
        draw_flight(traffic_mesh_at(traffic_meshes, flight.mesh), flight, life_time);
    if (parade) draw_parade(traffic_mesh_at(traffic_meshes, parade->mesh), parade->parade, life_time);
    for (const FarTrailEntry& far : far_trails)
        draw_far_trail(traffic_mesh_at(traffic_meshes, far.mesh), far.trail, life_time);
    for (TrafficMesh& mesh : traffic_meshes) mesh.mesh.upload(graph);

    with_material(life_material,
                  [&](kelvane_material::Material& m) { m.set_property("vapourFar", look.contrail_far); });
    with_material(hologram_material, [&](kelvane_material::Material& m) {
        m.set_property("time", std::fmod(life_time, 3600.0f));
    });
}

}  // namespace client::life
