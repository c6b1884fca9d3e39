#pragma once
// The track's scene as the ambience hears it, gathered once an update step
// from the loaded map: its place and world sounds as the load found them,
// the life things that sound where the last frame left their nodes, and the
// swarms where the last frame drew them. The paths and markers view into
// `nodes`, so the record is read within the step.
//
//   const auto around = ambience::surroundings({scene_sounds(nodes, swarms, &graph), track, run}, listener);

#include "client/audio/ambience/surroundings.hpp"

namespace client::scene {
struct MapNodes;
}
namespace kelvane_impl::scene::graph {
class Graph;
}

namespace client::life {

struct Swarms;

// Without a graph no life thing is heard where it stands; without swarms no
// flock, skein, hologram or craft.
audio::ambience::SceneSounds scene_sounds(const scene::MapNodes& nodes, const Swarms* swarms,
                                          const kelvane_impl::scene::graph::Graph* graph);

}  // namespace client::life
