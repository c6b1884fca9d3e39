#include "client/life/scene_sounds.hpp"

#include <string>

#include <glm/geometric.hpp>

#include "client/life/sounding.hpp"
#include "client/life/swarms.hpp"
#include "client/scene/map_render.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::life {

namespace {

namespace ambience = audio::ambience;
using ambience::SourceSpot;

void life_spots(const scene::MapNodes& nodes, const kelvane_impl::scene::graph::Graph* graph,
                std::vector<SourceSpot>& out) {
    if (graph == nullptr) return;
    const auto& spots = nodes.life.spots;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const auto* node = graph->try_get(spots[i]);
        if (node == nullptr) continue;
        const auto kind = sounding::kind_of(node->base().name().text());
        if (!kind) continue;
        const auto& at = node->base().global_transform[3];
        out.push_back({"life:" + std::string(*kind), i, {at.x, at.y, at.z}, 0.0f});
    }
}

// A flock is heard from the middle of its birds, as loud as they turn
// (their smoothed side pull, m/s²).
void flock_spots(const Swarms& swarms, std::vector<SourceSpot>& out) {
    for (std::size_t i = 0; i < swarms.murmurations.size(); ++i) {
        const Murmuration& flock = swarms.murmurations[i];
        if (flock.birds.empty()) continue;
        glm::vec3 sum(0.0f);
        float turning = 0.0f;
        for (const Bird& bird : flock.birds) {
            sum += bird.position;
            turning += glm::length(bird.lateral);
        }
        const float n = static_cast<float>(flock.birds.size());
        const glm::vec3 at = flock.center + sum / n;
        out.push_back({"life:starlings", ambience::flock_ids + i, {at.x, at.y, at.z}, turning / n});
    }
}

// The swarms drawn along lines, in their order: skeins, holograms, then the
// vessels and aircraft, the last two counted as one list. Each is heard
// from where it was drawn nearest to the listener in the last frame.
void swarm_paths(const Swarms& swarms, std::vector<ambience::SoundPath>& out) {
    for (std::size_t i = 0; i < swarms.skeins.size(); ++i)
        out.push_back({"life:geese", ambience::skein_ids + i, swarms.skeins[i].path});
    for (std::size_t i = 0; i < swarms.holograms.size(); ++i)
        out.push_back({"life:holograms", ambience::hologram_ids + i, swarms.holograms[i].path});
    std::uint64_t craft = 0;
    for (const FleetEntry& entry : swarms.fleets)
        out.push_back({"life:" + std::string(kind_name(entry.fleet.vessel)), ambience::craft_ids + craft++,
                       entry.path});
    for (const FlightEntry& entry : swarms.flights)
        out.push_back({"life:" + std::string(kind_name(entry.flight.craft)), ambience::craft_ids + craft++,
                       entry.path});
}

}  // namespace

ambience::SceneSounds scene_sounds(const scene::MapNodes& nodes, const Swarms* swarms,
                                   const kelvane_impl::scene::graph::Graph* graph) {
    ambience::SceneSounds sounds;
    sounds.place = nodes.scape;
    life_spots(nodes, graph, sounds.spots);
    if (swarms != nullptr) {
        flock_spots(*swarms, sounds.spots);
        swarm_paths(*swarms, sounds.paths);
    }
    sounds.markers = nodes.markers;
    return sounds;
}

}  // namespace client::life
