#pragma once
// The `swarms` test map, built in code, for the ambient life: a 40 × 60 m
// stretch of tarmac with the start at its near end, and, all in view of the
// camera behind the start,
// - a murmuration of 600 starlings 250 m ahead and 60 m up;
// - a skein of nine geese crossing 300 m out;
// - a group of 12 hologram pyramids over the road;
// - a fishing fleet of three boats circling off to the right;
// - a plane flight and a flight of two jets;
// - a high airliner whose built trail becomes a far vapour trail.
// client/tests/maps/swarms/map.glb is exactly `swarms_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> swarms_map();

}  // namespace client::testing
