#pragma once
// The sky's cloud noise: one 128³ RGBA8 volume whose channels hold Worley
// and gradient noises that repeat seamlessly in all three directions (red the
// cloud shape, green a finer Worley sum, blue a broad gradient noise, alpha
// the coarse Worley sum), each stretched to the full byte range. Built once
// per process from fixed constants on the worker pool, the same bytes on any
// number of threads; the first caller builds it, callers meanwhile wait and
// help, later callers share it.

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::cloud_noise {

inline constexpr std::uint32_t side = 128;

std::uint32_t cell_hash3(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t seed);
// 1 at a feature point, 0 a cell width or more from every one.
float worley(glm::vec3 p, std::uint32_t cells, std::uint32_t seed);
float perlin(glm::vec3 p, std::uint32_t cells, std::uint32_t seed);
float perlin_fbm(glm::vec3 p, std::uint32_t cells, std::uint32_t octaves, std::uint32_t seed);

// The volume's bytes, texel (x, y, z) at 4 · (x + 128 y + 16384 z).
std::vector<std::uint8_t> bytes();

// The shared texture; the first call builds it.
kelvane_texture::texture_resource::TextureResource texture();
// Whether the shared texture is built, asked without waiting or building it.
bool built();
// Makes a new texture; only `texture` and tests call it.
kelvane_texture::texture_resource::TextureResource build();

}  // namespace client::scene::cloud_noise
