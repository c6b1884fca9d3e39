#pragma once
// The walls of a stadium round a map, as the track load measures them over
// the wall meshes in the world: their extent across x and z and the height
// of their foot, m. The ambience closes in while the camera is within them.

namespace client {

struct StadiumOutline {
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    float top = 0;  // the walls' foot; the ambience counts its own headroom above it
};

}  // namespace client
