#pragma once
// The `water` test map, built in code: the screens map's road, start,
// checkpoints and finish, and in front of the start camera a natural pond
// (a box), a round pool (its node says `"water_look": "pool"`), a square
// pool given its look by its own node, and a sea beyond, coloured by the
// scene's `water_color`. client/tests/maps/water/map.glb is exactly these
// bytes.

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> water_map();

}  // namespace client::testing
