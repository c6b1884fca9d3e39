#pragma once
// The toolkit the detail patterns are built from: an integer cell hash, a
// periodic gradient noise, a jittered cell diagram with the distance to the
// cell border, two feature makers on it (flat chips and round stones), the
// plank layout and the cavity measure behind the cavity maps. Every grid is
// hashed modulo its cell count, so everything repeats with period 1 in u and
// v and the textures tile; every function is pure, so any pixel may be made
// on any thread.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace client::scene::detail_textures {

struct Plane;

// Pixels across every detail texture; the cell-to-pixel conversions of
// `chip`, `stone` and `board_at` use it as a constant.
inline constexpr std::size_t detail_side = 1024;

std::uint32_t cell_hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// [0, 1) from the top 24 bits.
inline float unit_of(std::uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}
// The k-th random value of the object `id`.
inline float random_of(std::uint32_t id, std::uint32_t k, std::uint32_t seed) {
    return unit_of(cell_hash(id, k, seed));
}

inline float clamp01(float t) {
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
inline float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float frac(float t) {
    const float f = std::fmod(t, 1.0f);
    return f < 0.0f ? f + 1.0f : f;
}
// The texel centre of column (or row) i of a detail texture.
inline float texel_centre(std::uint32_t i) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(detail_side);
}

// Gradient noise with nx cells across and ny down the unit square, roughly
// in [−1, 1], exactly 0 at every cell corner.
float stretched_noise(std::uint32_t nx, std::uint32_t ny, std::uint32_t seed, float u, float v);
// The octave sum: octave k has cells · 2^k cells, seed + 7919 k and weight
// gain^k; the sum is divided by the sum of the weights.
float fbm(std::uint32_t cells, std::uint32_t seed, std::uint32_t octaves, float gain, float u, float v);

struct FacetSample {
    float offset_x = 0.0f, offset_y = 0.0f;  // sample minus nearest feature point, cell units
    float border = 0.0f;                     // distance to the nearest border of its cell
    std::uint32_t id = 0;                    // hash of the nearest feature point's cell
};
FacetSample facet(std::uint32_t n, std::uint32_t seed, float u, float v);

struct Feature {
    float cover = 0.0f;    // 1 inside, 0 outside, a soft edge 1.2 pixels wide
    float profile = 0.0f;  // height profile 0 to 1
    float tint = 0.0f;     // per-feature random value
};
Feature chip(std::uint32_t n, std::uint32_t seed, float u, float v, float density, float width_min,
             float width_max, float roughness);
Feature stone(std::uint32_t n, std::uint32_t seed, float u, float v, float density, float radius_min,
              float radius_max, float roughness);

struct Board {
    float along = 0.0f;   // pixels from the start of the board along x
    float across = 0.0f;  // pixels from the upper edge of its row, 0 to 32
    float gap = 0.0f;     // 0 on the board, 1 in the seams
    std::uint32_t id = 0;
    std::uint32_t row = 0;
};
// 32 rows of planks of one or two boards, each row shifted.
Board board_at(float u, float v);

// 1 on peaks and flats, lower in pits and grooves: how open the sky is above
// pixel i of the height plane, heights scaled by `scale`.
float cavities(const Plane& heights, float scale, std::size_t i);

}  // namespace client::scene::detail_textures
