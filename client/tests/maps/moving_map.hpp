#pragma once
// The `moving` test map, built in code, for everything on a track that the
// frame moves: a 40 × 60 m stretch of tarmac, the start at its near end,
// and on it
// - a press (a stamp mover 4 m up, slamming 2 m down every 4 s) with two
//   lamps on its top, a red one lit while it moves and a green one while it
//   rests, and a yellow wheel between them that turns once a cycle and
//   stays where the map put it while the press moves;
// - a turntable 14 m across turning once every 8 s, its metal top and
//   yellow arrows given way to the LED screen;
// - a crate held on a plate (a holder) that slides away 1 s after the
//   countdown, letting the crate drop;
// - a gantry with a weight swinging on a rope and a block on a chain;
// - a turret on its post with its ball on the verge, as in fx_surfaces;
// - a launch pad firing every 4 s from 2 s after the countdown;
// - a flipper: a bat hinged to the ground, flicked when a car touches it.
// client/tests/maps/moving/map.glb is exactly `moving_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> moving_map();

}  // namespace client::testing
