#pragma once
// What the track load measures of a map for the ambience, as plain records
// the scene fills and the ambience reads: the stadium's walls round the map
// and the fixed things of its world that sound.

#include <array>
#include <string>

namespace client::audio::ambience {

// The walls of a stadium round a map, as the track load measures them over
// the wall meshes in the world: their extent across x and z and the height
// of their foot, m. The ambience closes in while the camera is within them.
struct StadiumOutline {
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    float top = 0;  // the walls' foot; the ambience counts its own headroom above it
};

// A fixed thing of the map's world that sounds (a crane, a foghorn): the
// source it sounds as, where its node stands and how far around it the
// sound is heard whole.
struct Marker {
    std::string name;  // a source of the ambience's sound sources, such as "world:crane"
    std::array<float, 3> position{};
    float radius = 0.0f;  // m
};

}  // namespace client::audio::ambience
