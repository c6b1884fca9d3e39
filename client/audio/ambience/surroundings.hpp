#pragma once
// What sounds around the listener on the running track, gathered once per
// update step for ambience selection: the place of the track scene and its
// sounding things, family by family in a fixed order (the map's life, its
// swarms where the last frame drew them, its sound markers, the movers, the
// water, the effect pads, the loose bodies of the player's run). Each thing
// keeps its id from update to update, so a source slot stays with it while
// it is heard.
//
//   const auto around = surroundings({&nodes, &scene.graph, track, run}, listener);
//   const auto cues = hear(ambience, around, listener, link, tune);

#include "client/audio/ambience/ambience.hpp"

namespace client {
struct MapNodes;
}
namespace game::track {
struct Track;
}
namespace game::race {
struct RunState;
}
namespace kelvane_impl::scene::graph {
class Graph;
}

namespace client::audio::ambience {

// The running track as the ambience reads it. Without map nodes there is
// no track scene: no place and nothing heard. Without a track the track's
// own families are left out; without a run the movers stand at tick 0 and
// no loose body sounds.
struct TrackScene {
    const client::MapNodes* nodes = nullptr;
    const kelvane_impl::scene::graph::Graph* graph = nullptr;
    const game::track::Track* track = nullptr;
    const game::race::RunState* run = nullptr;
};

// The ids of the families, spaced so that no two things share one.
inline constexpr std::uint64_t flock_ids = std::uint64_t{1} << 40;
inline constexpr std::uint64_t skein_ids = 2 * flock_ids;
inline constexpr std::uint64_t hologram_ids = 3 * flock_ids;
inline constexpr std::uint64_t craft_ids = 4 * flock_ids;  // vessels, then aircraft
inline constexpr std::uint64_t marker_ids = std::uint64_t{1} << 48;
inline constexpr std::uint64_t water_ids = 1000000;
inline constexpr std::uint64_t pad_ids = 2000000;
inline constexpr std::uint64_t body_ids = 3000000;

Surroundings surroundings(const TrackScene& scene, const Listener& listener);

}  // namespace client::audio::ambience
