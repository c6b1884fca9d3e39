#pragma once
// The generated pictures of the headline looks: the world map the
// world-record planet turns (from a land mask), and the spark streak of the
// fireworks; and the two materials that show them, made once per HUD from
// their shader files:
//
//   kelvane_material::MaterialResource globe = client::hud::globe_material(
//       assets.globe_face, assets.world_land);  // "globeMap" is the world map
//   auto [spark, streak] = client::hud::spark_material(assets.firework_spark);
//
// A broken shader file or land picture stops the program with a sentence
// naming the file: they belong to the installed game.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::hud {

struct Rgba8Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // four bytes a pixel, rows from the top
};

// The world map from a grey land mask (one byte a pixel, rows from the
// top, 255 all land): sea deepening towards the equator, land drying around
// 25 degrees north and south in 6 × 6 blocks of noise, ice south of 60
// degrees south and from 66 to 72 degrees north.
Rgba8Picture world_map(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey);

// The 6 × 6-block noise of the dry belt, in [0, 1).
float world_noise(std::uint32_t x, std::uint32_t y);

// The 64 × 16 spark streak: heat in red, coverage in alpha, the head at 88 %
// of its length.
Rgba8Picture spark_streak();

// The world map of a land picture's bytes (PNG or any format the picture
// decoder knows), read as grey.
Rgba8Picture world_map(std::span<const std::uint8_t> land);

// An 8-bit RGBA rectangle texture of a picture, sampled linearly when
// shrunk. Bytes that are not four a pixel stop the program with "a
// headline's picture is four bytes a pixel".
kelvane_texture::texture_resource::TextureResource picture_texture(std::uint32_t width, std::uint32_t height,
                                                                   std::span<const std::uint8_t> pixels);

// The world-record planet's material: `shader` is the text of
// data/shaders/globe_face.ron, `land` the bytes of data/ui/world_land.png.
// Its "globeMap" is the world map, repeating across and clamped at the
// poles, and its "scroll" 0.
kelvane_material::MaterialResource globe_material(std::string_view shader,
                                                  std::span<const std::uint8_t> land);

struct SparkLook {
    kelvane_material::MaterialResource material;
    kelvane_texture::texture_resource::TextureResource streak;  // 64 × 16
};
// The firework sparks' material (`shader` the text of
// data/shaders/firework_spark.ron) and the streak texture they show.
SparkLook spark_material(std::string_view shader);

}  // namespace client::hud
