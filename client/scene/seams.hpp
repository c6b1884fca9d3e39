#pragma once
// Stand-ins for the pieces the track scene reads from work that lands beside
// it: the look knobs of the settings file and the built-in environment rules
// and sky of the scenery tables. Each gives the stock value those pieces give
// a map that sets nothing, so the scene is lit and fogged as it will be; the
// lead replaces this file with the real readers at the merge.

#include <array>

namespace client::scene_seams {

// The look knobs the load reads, at their defaults.
struct Look {
    float least_sun_degrees = 15.0f;
    float cloud_refresh_secs = 0.25f;
    float fog_height = 40.0f;
    float fog_air_height = 1500.0f;
    float fog_air_depth = 1.8f;
};
inline Look look() {
    return {};
}

// The environment rules the load reads.
inline constexpr double sun_share = 0.9;
inline constexpr double horizon_view = 8000.0;

// What the sky's shading gives a map without sky settings or fog, linear.
struct SkyShading {
    std::array<float, 3> zenith{0.18f, 0.36f, 0.78f};
    std::array<float, 3> mid{0.38f, 0.56f, 0.86f};
    std::array<float, 3> horizon{0.62f, 0.74f, 0.90f};
    std::array<float, 3> haze_color{0.553f, 0.716f, 0.879f};
    std::array<float, 3> ground_color{0.30f, 0.28f, 0.24f};
    std::array<float, 3> sun_color{1.0f, 0.96f, 0.88f};
    std::array<float, 3> cloud_color{1.0f, 1.0f, 1.0f};
    std::array<float, 3> ambient{0.40f, 0.43f, 0.48f};
    float haze_power = 4.0f;
    float sun_halo = 0.5f;
};
// The sky of a map that gives no sky settings.
struct Sky {
    float clouds = 0.45f;
    float cloud_shade = 0.5f;
    float cloud_speed = 0.005f;
    float sun_disc = 1.0f;
    float sun_glow = 1.0f;
    float stars = 0.0f, aurora = 0.0f, rainbow = 0.0f, lightning = 0.0f, fireworks = 0.0f;
};
inline SkyShading shading(const Sky&, std::array<float, 3> sun_color) {
    SkyShading shading;
    shading.sun_color = sun_color;
    return shading;
}
// The air of a map that gives no air settings.
struct Air {
    float wind = 0.0f;        // m/s
    float wind_angle = 0.0f;  // degrees
};

}  // namespace client::scene_seams
