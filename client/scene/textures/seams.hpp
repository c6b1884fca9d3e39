#pragma once
// Stand-in until the surface looks land: the (pattern, relief) key of every
// surface look with detail, in the look table's order, each relief
// relief_height × cavity_gain / tile_size in single precision, product
// first. The texture-preparation thread warms these; tests, the benchmark
// and the dump tool make them. The surface looks' own table replaces it.

#include <array>
#include <utility>

#include "client/scene/textures/detail_textures.hpp"

namespace client::detail_textures::seams {

inline float look_relief(float tile_size, float relief_height, float cavity_gain) {
    const float product = relief_height * cavity_gain;
    return product / tile_size;
}

inline std::array<std::pair<Pattern, float>, 15> look_keys() {
    return {{
        {Pattern::Asphalt, look_relief(2.4f, 0.0012f, 3.0f)},        // asphalt
        {Pattern::Poured, look_relief(3.0f, 0.001f, 0.0f)},          // concrete
        {Pattern::Cast, look_relief(2.5f, 0.0004f, 2.0f)},           // kerb
        {Pattern::Dirt, look_relief(3.0f, 0.001f, 2.0f)},            // dirt
        {Pattern::Pebbles, look_relief(3.0f, 0.012f, 0.7f)},         // gravel
        {Pattern::Grass, look_relief(3.0f, 0.0012f, 2.0f)},          // grass
        {Pattern::Grass, look_relief(2.0f, 0.0006f, 1.2f)},          // turf
        {Pattern::Ripples, look_relief(4.0f, 0.002f, 1.0f)},         // sand
        {Pattern::Ice, look_relief(2.0f, 0.0f, 0.0f)},               // ice
        {Pattern::Snow, look_relief(3.0f, 0.001f, 0.0f)},            // snow
        {Pattern::TreadPlate, look_relief(2.0f, 0.005f, 2.0f)},      // metal
        {Pattern::Planks, look_relief(8.0f, 0.0025f, 0.0f)},         // wood
        {Pattern::Cast, look_relief(2.5f, 0.0f, 0.0f)},              // wall
        {Pattern::Mud, look_relief(4.0f, 0.05f, 0.0f)},              // mud
        {Pattern::PoolTile, look_relief(2.6666667f, 0.002f, 0.0f)},  // pool tile
    }};
}

}  // namespace client::detail_textures::seams
