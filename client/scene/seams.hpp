#pragma once
// A stand-in for the look knobs of the settings file, which lands beside the
// track scene: each knob the load reads at the default the settings give it
// (the fog's from the built-in rules, as the knobs take them). The lead
// replaces this with `look_tune::look` at the merge.

#include "game/scenery/fog_shape.hpp"

namespace client::scene_seams {

struct Look {
    float least_sun_degrees = 15.0f;
    float cloud_refresh_secs = 0.25f;
    double fog_height = 0.0;
    double fog_air_height = 0.0;
    double fog_air_depth = 0.0;
};

inline Look look() {
    const game::scenery::FogShape stock = game::scenery::FogShape::stock();
    Look look;
    look.fog_height = stock.height;
    look.fog_air_height = stock.air_height;
    look.fog_air_depth = stock.air_depth;
    return look;
}

}  // namespace client::scene_seams
