#pragma once
// The two small textures the wheel particles are drawn with, made here
// rather than loaded: a soft round cloud for puffs and a lobed chip for bits
// and sparks. Red holds the coverage, green and blue the x and y of a
// surface normal, so the particle shader can light the shape by the sun.
// Built once per process on first use and shared by every car. Also the
// loader of the effect shaders.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-material/material.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::effects::wheel_effects {

using TextureResource = kelvane_material::TextureResource;

// Periodic gradient noise with seed s and period p (along both axes) at u, v in [0, 1).
float periodic_noise(std::uint32_t seed, std::uint32_t period, float u, float v);

// The RGBA bytes of the two images: 128 × 128 puffs, 64 × 64 chips.
std::vector<std::uint8_t> puff_image();
std::vector<std::uint8_t> chip_image();

// An RGBA8 image as a mipmapped texture resource.
TextureResource shape_texture(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// The pair (puffs, chips), built by the first caller.
const std::pair<TextureResource, TextureResource>& shape_textures();

// A new shader resource of a shader file; a file that does not parse stops
// the program naming it.
kelvane_material::shader::ShaderResource load_shader(std::string_view path);

}  // namespace client::effects::wheel_effects
