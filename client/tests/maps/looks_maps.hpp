#pragma once
// Test maps built in code for how a track looks as its author made it:
// - `crate_cylinder`: the tarmac stretch with one loose crate whose body is
//   a small cylinder (`body_size` [1, 1], 32 sides), under a day sky.
// - `screens_noon` and `screens_dusk`: a turbo pad's screen and a belt on
//   grass in front of the start, under a sky dome: a high white sun in a
//   blue sky, and a low orange sun in a dusk sky. The screens' glass shows
//   each sky.
// client/tests/maps/<name>/map.glb is exactly what these give
// (tools/maps/make_fixtures.cpp writes them).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> crate_cylinder_map();

enum class ScreensLight { Noon, Dusk };
std::vector<std::uint8_t> lit_screens_map(ScreensLight light);

}  // namespace client::testing
