#pragma once
// Stand-in for the scenery tables' stock fog shape (FogShape::stock, from
// the environment rules FOG_HEIGHT, FOG_AIR_HEIGHT and FOG_AIR_DEPTH), until
// that lands; the lead replaces it at the merge.

namespace client::settings::look_tune {

struct FogStock {
    double height = 0.0;      // m
    double air_height = 0.0;  // m
    double air_depth = 0.0;   // x
};

// The built-in rules' values.
inline FogStock stock_fog_shape() {
    return FogStock{40.0, 1500.0, 1.8};
}

}  // namespace client::settings::look_tune
