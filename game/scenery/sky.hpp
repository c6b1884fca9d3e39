#pragma once
// A map's look above the track: the sky (colours, sun, clouds, stars and sky
// effects), the specks in its air, and the fog it gives itself, each read
// from the scene extras with a default for maps that carry none. From a sky,
// `Sky::shading` derives the colours the sky shader and the scene's ambient
// light take, so that a darker or cloudier sky lights the world less and the
// horizon haze takes the fog's colour.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "game/scenery/scene_settings.hpp"
#include "gltf/glb.hpp"

namespace game::scenery {

using Rgb = std::array<float, 3>;

// The fog a map gives itself. Colours are sRGB from 0 to 1.
struct MapFog {
    Rgb color{};
    float start = 0.0f;    // metres, not negative
    float end = 0.0f;      // metres, past start
    float density = 0.0f;  // above 0, at most 1

    bool operator==(const MapFog&) const = default;
};

// What the sky shader and the scene's ambient light take. Linear colours,
// except `ambient`, which is sRGB-encoded.
struct SkyShading {
    Rgb zenith{};
    Rgb mid{};  // between horizon and zenith
    Rgb horizon{};
    Rgb haze_color{};  // the horizon as the fog tints it
    float haze_power = 0.0f;
    Rgb sun_color{};  // the sun's hue, brightest channel 1
    Rgb sun_halo{};
    Rgb cloud_color{};
    float cloud_speed = 0.0f;
    Rgb ambient{};
    Rgb ground_color{};
};

// Colours are sRGB from 0 to 1 as the map maker gave them.
struct Sky {
    std::string preset;  // empty for the default sky
    Rgb zenith{};
    Rgb horizon{};
    float haze = 0.0f;
    float sun_disc = 0.0f;
    float sun_glow = 0.0f;
    float clouds = 0.0f;
    Rgb cloud_color{};
    float cloud_shade = 0.0f;
    float cloud_speed = 0.0f;
    float stars = 0.0f;
    float light = 0.0f;
    float lightning = 0.0f;
    float fireworks = 0.0f;
    float aurora = 0.0f;
    float rainbow = 0.0f;

    static Sky from_settings(const SceneSettings& settings, std::string_view preset);
    static Sky default_sky();

    // The shader's and the ambient light's colours under a sun of
    // `sun_color`, with the map's fog when it has one. Stops the program when
    // a rule it reads has the wrong number of values.
    SkyShading shading(const std::optional<MapFog>& fog, const Rgb& sun_color) const;

    bool operator==(const Sky&) const = default;
};

// Specks drifting in the air: dust, pollen, snow, embers.
struct Air {
    std::string preset;
    float density = 0.0f;  // specks per 1000 cubic metres
    float size = 0.0f;     // metres
    Rgb color{};
    float opacity = 0.0f;
    float glow = 0.0f;
    float fall = 0.0f;        // metres per second
    float wind = 0.0f;        // metres per second
    float wind_angle = 0.0f;  // degrees: 0 blows toward +Z, 90 toward +X
    float swirl = 0.0f;       // metres per second
    float streak = 0.0f;
    float range = 0.0f;  // metres

    static Air from_settings(const SceneSettings& settings, std::string_view preset);
    static Air default_air();

    bool operator==(const Air&) const = default;
};

common::Result<Sky> sky_from_gltf(gltf::Bytes bytes, std::string_view map);
common::Result<Air> air_from_gltf(gltf::Bytes bytes, std::string_view map);
common::Result<std::optional<MapFog>> fog_from_gltf(gltf::Bytes bytes, std::string_view map);

// The sRGB transfer functions, in 32-bit floats.
float srgb_to_linear(float c);
float linear_to_srgb(float x);

}  // namespace game::scenery
