// Writes the HUD's two generated pictures:
//   data/ui/logo.png        1600 × 283 RGBA: lime speed stripes and the
//                           leaning "VELARKIN" wordmark with a dark drop
//   data/ui/world_land.png  720 × 360 grey: white land on black sea, seeded
//                           value-noise continents with the southern ice cap
//
//   make_hud_pictures <data folder>          writes both
//   make_hud_pictures --check <data folder>  fails unless both are exactly
//                                            what it would write
// Everything is integer or fixed-order float arithmetic, so the files are
// the same on every machine.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/ui/png_files.hpp"

namespace {

using png_files::encode;
using png_files::Picture;

// The wordmark's letters on a 5 × 7 grid.
constexpr std::array<std::array<std::string_view, 7>, 8> LETTERS{{
    {"10001", "10001", "10001", "10001", "01010", "01010", "00100"},  // V
    {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
    {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
    {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
    {"10001", "10010", "10100", "11000", "10100", "10010", "10001"},  // K
    {"11111", "00100", "00100", "00100", "00100", "00100", "11111"},  // I
    {"10001", "11001", "10101", "10011", "10001", "10001", "10001"},  // N
}};

Picture logo() {
    Picture p{1600, 283, 4, std::vector<std::uint8_t>(std::size_t(1600) * 283 * 4, 0)};
    constexpr int cell = 24, x0 = 380, y0 = 57, rows = 7, lean_num = 1, lean_den = 4;
    auto letter_at = [&](int x, int y) {
        const int row = (y - y0) / cell;
        if (y < y0 || row >= rows) return false;
        const int u = x - x0 - (lean_num * (y0 + rows * cell - y)) / lean_den;
        if (u < 0) return false;
        const int column = u / cell;
        const int letter = column / 6;
        const int within = column % 6;
        if (letter >= 8 || within == 5) return false;
        return LETTERS[std::size_t(letter)][std::size_t(row)][std::size_t(within)] == '1';
    };
    auto stripe_at = [&](int x, int y) {
        // Three leaning bars, shorter towards the left.
        for (int i = 0; i < 3; ++i) {
            const int right = 340 - i * 70;
            const int length = 180 - i * 50;
            const int top = y0 + 24 + i * 44;
            if (y < top || y >= top + 28) continue;
            const int shift = (y0 + rows * cell - y) / 4;
            const int u = x - shift;
            if (u >= right - length && u < right) return true;
        }
        return false;
    };
    for (int y = 0; y < 283; ++y) {
        for (int x = 0; x < 1600; ++x) {
            std::uint8_t* px = &p.bytes[(std::size_t(y) * 1600 + std::size_t(x)) * 4];
            auto set = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
                px[0] = r, px[1] = g, px[2] = b, px[3] = a;
            };
            if (letter_at(x, y))
                set(238, 240, 236, 255);
            else if (stripe_at(x, y))
                set(156, 242, 58, 255);
            else if (letter_at(x - 6, y - 6) || stripe_at(x - 6, y - 6))
                set(10, 13, 10, 170);
        }
    }
    return p;
}

std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Smooth value noise in [0, 1) on a grid of `cells` cells across the width,
// wrapping east to west.
double value_noise(double x, double y, std::uint32_t cells, std::uint32_t seed) {
    const double gx = std::floor(x), gy = std::floor(y);
    const double fx = x - gx, fy = y - gy;
    auto corner = [&](double cx, double cy) {
        const auto ix = std::uint32_t(std::int64_t(cx) % cells + cells) % cells;
        const auto iy = std::uint32_t(std::int64_t(cy) + 1024);
        return double(mix(ix * 0x9E3779B1u ^ iy * 0x85EBCA77u ^ seed) >> 8) / double(1u << 24);
    };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = corner(gx, gy) + (corner(gx + 1, gy) - corner(gx, gy)) * sx;
    const double bottom = corner(gx, gy + 1) + (corner(gx + 1, gy + 1) - corner(gx, gy + 1)) * sx;
    return top + (bottom - top) * sy;
}

Picture world_land() {
    constexpr std::uint32_t W = 720, H = 360;
    Picture p{W, H, 1, std::vector<std::uint8_t>(std::size_t(W) * H, 0)};
    for (std::uint32_t y = 0; y < H; ++y) {
        const double latitude = 90.0 - 180.0 * (y + 0.5) / H;
        for (std::uint32_t x = 0; x < W; ++x) {
            double n = 0, amplitude = 0.5;
            std::uint32_t cells = 6;
            for (int octave = 0; octave < 5; ++octave) {
                const double scale = double(cells) / W;
                n += amplitude * value_noise(x * scale, y * scale, cells, 0x5EEDu + std::uint32_t(octave));
                amplitude *= 0.5;
                cells *= 2;
            }
            // Less land towards the poles, and the whole far south ice.
            n -= 0.12 * std::abs(latitude) / 90.0;
            const bool land = n > 0.53 || latitude < -68.0;
            p.bytes[std::size_t(y) * W + x] = land ? 255 : 0;
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    return png_files::write_or_check(
        "make_hud_pictures", argc, argv, "ui",
        {{"logo.png", encode(logo())}, {"world_land.png", encode(world_land())}});
}
