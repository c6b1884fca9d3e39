#pragma once
// The thirteen surface patterns as pure functions of the texel position
// (u, v in [0, 1), the texel centre) and fixed seeds, and the planes each
// pattern makes from them. The frame (detail_textures.hpp) centres the tones
// and turns the heights into slopes; here each pattern only says what its
// surface looks like: a tone around 0.5, a relief, and for four of them an
// alpha mask.

#include <array>
#include <optional>

#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_plane.hpp"

namespace client::scene::detail_textures {

struct Pixel {
    float shade = 0.0f;
    float height = 0.0f;
};

// What one pattern computes: its tone, its relief and maybe its own alpha.
struct PatternPlanes {
    Plane shade;
    Plane height;
    std::optional<Plane> alpha;
};

// Noise and scattered features.
Pixel asphalt_at(float u, float v);
Pixel dirt_at(float u, float v);
Pixel cast_at(float u, float v);
Pixel pebbles_at(float u, float v);
// The ripple phase: rises by 28 from v = 0 to v = 1.
float ripples_phase(float u, float v);
Pixel ripples_at(float u, float v);
Pixel snow_at(float u, float v);

// Poured: faint arcs drawn from a table made once per texture.
struct Arc {
    float centre_x, centre_y, radius, start, span, width;
};
using ArcTable = std::array<Arc, 70>;
ArcTable poured_arcs();
float poured_arc_field(const ArcTable& arcs, float u, float v);
Pixel poured_at(const ArcTable& arcs, float u, float v);
float poured_alpha(const ArcTable& arcs, float u, float v);

// Mud: one warped level with the stone cover k, shared by its three planes.
struct MudLevel {
    float level = 0.0f;
    float stone = 0.0f;
};
MudLevel mud_level_at(float u, float v);
float mud_shade(MudLevel m, float u, float v);
float mud_alpha(MudLevel m);

// Strokes and layouts.
Pixel grass_at(float u, float v);
Pixel planks_at(float u, float v);
float planks_alpha(float u, float v);
Pixel tread_plate_at(float u, float v);
struct PoolPixel {
    float tile = 0.0f;   // the tone
    float bevel = 0.0f;  // the relief
    float grout = 0.0f;  // the alpha
};
PoolPixel pool_tile_at(float u, float v);
// Ice: the saturated crack plane, drawn serially from 600 cracks that wrap
// across the edges.
Plane ice_cracks();

PatternPlanes asphalt();
PatternPlanes dirt();
PatternPlanes cast();
PatternPlanes poured();
PatternPlanes pebbles();
PatternPlanes ripples();
PatternPlanes snow();
PatternPlanes mud();
PatternPlanes ice();
PatternPlanes grass();
PatternPlanes planks();
PatternPlanes tread_plate();
PatternPlanes pool_tile();

}  // namespace client::scene::detail_textures
