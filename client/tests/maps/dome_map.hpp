#pragma once
// The `dome` test map, built in code, for the sky of a track: a 200 m
// square of grass with a tarmac strip along it, the start at the strip's
// near end, and
// - the sky dome "Sky_Dome_shader_dynamic_sky_dome", a box 800 m across,
//   under a parent node that is moved (never turned or scaled);
// - fog in the scene's extras, a day sky, and the map's sun 5° above the
//   horizon ahead of the start, which the scene raises to its least height;
// - the checkpoint and finish markers, hidden when the track is drawn;
// - two crates standing on the tarmac ahead, a loose body each.
// client/tests/maps/dome/map.glb is exactly `dome_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> dome_map();

}  // namespace client::testing
