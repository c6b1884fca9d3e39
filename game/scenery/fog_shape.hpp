#pragma once
// The shape of the fog model: how fast the map's fog and the far air thin
// with height, and how much far air lies between the eye and the far plane.
// The stock shape comes from the built-in environment rules, so the map
// tools, the look knobs and the scene agree on one set of numbers.

#include <string>

namespace game::scenery {

struct FogShape {
    // Heights in metres over the ground at which the map fog and the far air
    // thin to 1/e of their density there.
    double height = 0.0;
    double air_height = 0.0;
    // Far air along the ground between the eye and the far plane, in the
    // units whose square is the fog's optical depth.
    double air_depth = 0.0;

    // FOG_HEIGHT, FOG_AIR_HEIGHT and FOG_AIR_DEPTH of the built-in rules
    // (40, 1500 and 1.8). Stops the program when one of them is not one
    // number.
    static FogShape stock();

    bool operator==(const FogShape&) const = default;
};

// "FogShape { height: 40, air_height: 1500, air_depth: 1.8 }"
std::string to_string(const FogShape& shape);

}  // namespace game::scenery
