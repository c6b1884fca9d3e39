#pragma once
// The `bumpers` test map, built in code: a flat road with a start, two
// checkpoints and a finish; three round pinball bumpers (a dark skirt, a
// glowing red band, a yellow cap band and a white top) each in a bumper
// zone; a bouncy rail of an LED face ("plastic_led_magenta") on a rubber
// body ("plastic_tyre") in a long zone reaching out over the road; and a
// cube-shaped zone 4 m by 3 m around a crate, which makes no bumper.
// client/tests/maps/bumpers/map.glb is exactly `bumpers_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

struct BumpersMapShape {
    float road_half = 40.0f;  // the road's half side, m
    bool rail = true;
    bool round_bumpers = true;
    bool fourth_bumper = false;  // one more round bumper, after the crate
};

std::vector<std::uint8_t> bumpers_map(const BumpersMapShape& shape = {});

}  // namespace client::testing
