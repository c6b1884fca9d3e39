#pragma once
// The `life` test map, built in code, for the ambient life the track load
// sorts out: a 40 × 60 m stretch of tarmac with the start at its near end
// and, in view of the camera behind the start,
// - a factory chimney's grey smoke 20 m off the road on the right;
// - a cooling tower's steam, white under the default sky's white clouds, on the
//   left beyond the road's far end;
// - a small murmuration of starlings, moved out to the 900 m starlings keep;
// - a high airliner whose built trail becomes a far vapour trail;
// - a kite circling over the road, moving by itself.
// Beside it lies its racing line, straight down the road.
// client/tests/maps/life/map.glb is exactly `life_map()` and
// client/tests/maps/life/racing_line.json exactly `life_racing_line()`
// (tools/maps/make_fixtures.cpp writes them).

#include <cstdint>
#include <string>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> life_map();
std::string life_racing_line();

}  // namespace client::testing
