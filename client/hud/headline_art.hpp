#pragma once
// The generated pictures of the headline looks: the world map the
// world-record planet turns (from a land mask), and the spark streak of the
// fireworks. Pure functions; the materials that show them are made with the
// HUD.

#include <cstdint>
#include <span>
#include <vector>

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

}  // namespace client::hud
