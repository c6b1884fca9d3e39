#pragma once
// The caustics that light a pool's floor: one 128 × 128 RGBA8 texture that
// repeats seamlessly, bright thin lines along the edges of a Voronoi
// pattern (where light bent by the waves gathers), the same in all four
// channels. Built once per process from fixed constants; later callers
// share it.

#include <cstdint>
#include <vector>

#include "kelvane-texture/texture_resource.hpp"

namespace client::caustics {

inline constexpr std::uint32_t side = 128;

// The texture's bytes, texel (x, y) at 4 · (x + 128 y).
std::vector<std::uint8_t> bytes();

// The shared texture; the first call builds it.
kelvane_texture::texture_resource::TextureResource texture();

}  // namespace client::caustics
