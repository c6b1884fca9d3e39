#pragma once
// The `swarms` test map, built in code, for the ambient life: a 40 × 60 m
// stretch of tarmac with the start at its near end, and, all at the
// distances their kinds keep from the track and in view of a camera behind
// the start looking up into the sky,
// - a murmuration of 600 starlings 1 km ahead and 150 m up;
// - a skein of nine geese crossing 600 m out, 340 m up;
// - a group of 12 hologram pyramids over the road;
// - a fishing fleet of three boats circling 300 m off to the side;
// - a plane flight 350 m up and a flight of two jets 1100 m up;
// - an airliner 500 m up, 1.3 km out, whose built trail becomes a far
//   vapour trail.
// client/tests/maps/swarms/map.glb is exactly `swarms_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> swarms_map();

}  // namespace client::testing
