#pragma once
// What sounds around the listener on the running track, gathered once per
// update step for ambience selection: the place of the track scene and its
// sounding things, family by family in a fixed order (the map's life, its
// swarms where the last frame drew them, its sound markers, the movers, the
// water, the effect pads, the loose bodies of the player's run). Each thing
// keeps its id from update to update, so a source slot stays with it while
// it is heard. The track's scene hands its part over as `SceneSounds`, a
// plain record filled by whoever draws the scene; the track and the run are
// read here.
//
//   const auto around = surroundings({life::scene_sounds(nodes, swarms, &scene.graph), track, run},
//   listener); const auto cues = hear(ambience, around, listener, link, tune);

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/map_sounds.hpp"

namespace game::track {
struct Track;
}
namespace game::race {
struct RunState;
}

namespace client::audio::ambience {

// A sounding thing drawn along a line (a skein, a hologram group, a fleet or
// flight), heard from its point nearest to the listener. The points view
// into the drawn scene's own record for the update step.
struct SoundPath {
    std::string key;
    std::uint64_t id = 0;
    std::span<const glm::vec3> path;
};

// The track's scene as the ambience hears it: where it stands and what
// sounds there, each family in its order.
struct SceneSounds {
    tables::Scape place;
    // Heard where they are: the map's life things that sound, then its flocks.
    std::vector<SourceSpot> spots;
    // Heard from their nearest point: the skeins, the holograms, then the
    // vessels and aircraft counted as one list.
    std::vector<SoundPath> paths;
    std::span<const Marker> markers;  // in the order the map lists its world sounds
};

// The running track as the ambience reads it. Without its scene's sounds
// there is no track scene: no place and nothing heard. Without a track the
// track's own families are left out; without a run the movers stand at tick
// 0 and no loose body sounds.
struct TrackScene {
    std::optional<SceneSounds> scene;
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
