#pragma once
// The `screens` test map, built in code: a road with a start, two
// checkpoints and a finish, and in front of the start camera every kind of
// screen. LED panels under both name prefixes, a turbo and a spring1 pad, a
// speed band with the scene's `speed_bands` list (a maximum of 33.3 m/s on
// amber, shown to the nearest 10), two belts sharing one glTF mesh, a slow
// belt, and one sign mesh holding two wide and one tall billboard beside two
// fixed signs. client/tests/maps/screens/map.glb is exactly these bytes.

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> screens_map();

}  // namespace client::testing
