#pragma once
// The `fx_surfaces` test map, built in code, for what wheels and pieces
// throw and show: a straight 24 m wide road along +z whose left half (−x)
// is asphalt and right half (+x) dirt, the start on the tarmac by the seam
// so that a car sliding there has wheels on both; a ford 0.3 m deep across
// the road further on; beside the tarmac a launch pad (a 3 × 0.5 × 4 m
// steel box pushed forward by a thruster that fires every 4 s from the end
// of the countdown, burning 1 s, too weak to move it); and beside the dirt
// a turret that fires 1.2 m balls along the road at a car well ahead of it.
// client/tests/maps/fx_surfaces/map.glb is exactly `fx_surfaces_map()` and
// skid.txt beside it exactly `fx_surfaces_skid()` (tools/maps/make_fixtures.cpp
// writes both).

#include <cstdint>
#include <string>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> fx_surfaces_map();

// A drive for track_view --drive: away along the seam at full throttle, a
// flick with the handbrake, then a power slide at full lock, so the car
// slides round from the tarmac onto the dirt.
std::string fx_surfaces_skid();

}  // namespace client::testing
