#include "client/hud/headline_art.hpp"

#include <algorithm>
#include <cmath>

#include "common/panic.hpp"

namespace client::hud {

namespace headline_art {

std::uint8_t byte_of(float channel) {
    return std::uint8_t(std::clamp(std::round(255.0f * channel), 0.0f, 255.0f));
}

}  // namespace headline_art

float world_noise(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t row_seed = (y / 6) * 0x85EBCA77u + 0x501B167Cu;
    std::uint32_t h = ((x / 6) * 0x9E3779B1u) ^ row_seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return float((h & 0xFFFFFFu) ^ (h >> 15)) / 16777216.0f;
}

Rgba8Picture world_map(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> grey) {
    using headline_art::byte_of;
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (pixels > (std::uint64_t(1) << 32) || grey.size() != pixels)
        common::panic("data/ui/world_land.png does not decode: its size does not match its pixels");
    Rgba8Picture map{width, height, std::vector<std::uint8_t>(std::size_t(pixels) * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        const float latitude = 90.0f - 180.0f * (float(y) + 0.5f) / float(height);
        const float a = std::min(std::abs(latitude) / 70.0f, 1.0f);
        const float ocean[3] = {0.10f + 0.16f * a, 0.36f + 0.24f * a, 0.74f + 0.16f * a};
        const float desert = std::clamp(1.0f - std::abs((std::abs(latitude) - 25.0f) / 12.0f), 0.0f, 1.0f);
        const float polar = latitude < -60.0f ? 1.0f : std::clamp((latitude - 66.0f) / 6.0f, 0.0f, 1.0f);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            const float m = std::min(float(grey[i]) / 255.0f, 1.0f);
            const float dryness = std::clamp((0.55f + 0.45f * world_noise(x, y)) * desert, 0.0f, 1.0f);
            float land[3] = {0.36f + 0.48f * dryness, 0.72f, 0.30f + 0.14f * dryness};
            const float ice[3] = {0.93f, 0.95f, 0.97f};
            for (int c = 0; c < 3; ++c) land[c] += (ice[c] - land[c]) * polar;
            for (int c = 0; c < 3; ++c)
                map.pixels[i * 4 + std::size_t(c)] = byte_of(ocean[c] + (land[c] - ocean[c]) * m);
            map.pixels[i * 4 + 3] = 255;
        }
    }
    return map;
}

Rgba8Picture spark_streak() {
    using headline_art::byte_of;
    Rgba8Picture streak{64, 16, std::vector<std::uint8_t>(64 * 16 * 4, 0)};
    for (std::uint32_t y = 0; y < 16; ++y) {
        const float v = 2.0f * (float(y) + 0.5f) / 16.0f - 1.0f;
        const float core = std::exp(-(v / 0.2f) * (v / 0.2f));
        const float across =
            std::min(core + 0.35f * (1.0f - v * v) * std::exp(-(2.0f * v) * (2.0f * v)), 1.0f);
        for (std::uint32_t x = 0; x < 64; ++x) {
            const float u = (float(x) + 0.5f) / 64.0f;
            const float along =
                u < 0.88f ? (u / 0.88f) * (u / 0.88f) : 1.0f - ((u - 0.88f) / 0.12f) * ((u - 0.88f) / 0.12f);
            std::uint8_t* px = &streak.pixels[(std::size_t(y) * 64 + x) * 4];
            px[0] = byte_of(std::clamp((u - 0.35f) / 0.53f, 0.0f, 1.0f) * core);
            px[3] = byte_of(along * across);
        }
    }
    return streak;
}

}  // namespace client::hud
