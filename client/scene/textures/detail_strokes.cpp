// The five patterns built from strokes and layouts: ice cracks, grass blades,
// planks, the tread plate and pool tiles.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>

#include "client/scene/textures/detail_patterns.hpp"

namespace client::scene::detail_textures {
namespace stroke_patterns {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

std::int64_t floor_cell(float t) {
    const float f = std::floor(t);
    if (std::isnan(f)) return 0;
    return static_cast<std::int64_t>(std::clamp(f, -2147483648.0f, 2147483520.0f));
}

std::uint32_t wrapped(std::int64_t c, std::int64_t n) {
    return static_cast<std::uint32_t>(((c % n) + n) % n);
}

struct Blade {
    float height, cover, shade;
};

}  // namespace stroke_patterns

Plane ice_cracks() {
    Plane crack;
    crack.side = detail_side;
    crack.values.assign(detail_side * detail_side, 0.0f);
    for (std::uint32_t i = 0; i < 600; ++i) {
        const auto r = [i](std::uint32_t k) { return random_of(i, k, 71); };
        float px = 1024.0f * r(0), py = 1024.0f * r(1);
        float theta = stroke_patterns::two_pi * r(2);
        const float r3 = r(3);
        const float length = 15.0f + 160.0f * (r3 * r3);
        const float w = 0.5f + 0.9f * r(4);
        const float depth = 0.25f + 0.75f * r(5);
        const float bend = 0.5f * (r(6) - 0.5f);
        for (int j = 0; j < 6; ++j) {
            const float qx = px + (length / 6.0f) * std::cos(theta);
            const float qy = py + (length / 6.0f) * std::sin(theta);
            const auto x0 = static_cast<std::int64_t>(std::min(px, qx) - w - 1.0f);
            const auto x1 = static_cast<std::int64_t>(std::max(px, qx) + w + 1.0f);
            const auto y0 = static_cast<std::int64_t>(std::min(py, qy) - w - 1.0f);
            const auto y1 = static_cast<std::int64_t>(std::max(py, qy) + w + 1.0f);
            const float ex = qx - px, ey = qy - py;
            const float len2 = ex * ex + ey * ey;
            for (std::int64_t cy = y0; cy <= y1; ++cy)
                for (std::int64_t cx = x0; cx <= x1; ++cx) {
                    const float centre_x = static_cast<float>(cx) + 0.5f,
                                centre_y = static_cast<float>(cy) + 0.5f;
                    const float t = clamp01(((centre_x - px) * ex + (centre_y - py) * ey) / len2);
                    const float dx = px + t * ex - centre_x, dy = py + t * ey - centre_y;
                    const float dist = std::sqrt(dx * dx + dy * dy);
                    const float a = clamp01(0.5f * w + 0.5f - dist);
                    const float add = a * std::min(w, 1.0f) * depth *
                                      std::sin(stroke_patterns::pi * (static_cast<float>(j) + t) / 6.0f);
                    // Two's-complement AND wraps the crack across the edges.
                    const auto row = static_cast<std::size_t>(cy & 1023),
                               column = static_cast<std::size_t>(cx & 1023);
                    crack.values[row * detail_side + column] += add;
                }
            px = qx;
            py = qy;
            theta += bend;
        }
    }
    return crack.map([](float c) { return 1.0f - std::exp(-1.6f * c); });
}

PatternPlanes ice() {
    Plane crack = ice_cracks();
    Plane shade = crack.map([](float c) { return 0.5f + 0.5f * c; });
    Plane base = Plane::make(detail_side, [](std::uint32_t x, std::uint32_t y) {
        return fbm(6, 72, 3, 0.5f, texel_centre(x), texel_centre(y));
    });
    Plane height = Plane::make(detail_side, [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t{y} * detail_side + x;
        return 0.25f * base.values[i] - crack.values[i];
    });
    return {std::move(shade), std::move(height), std::nullopt};
}

Pixel grass_at(float u, float v) {
    constexpr float g = 1024.0f / 300.0f;  // pixels per blade cell
    const float px = 300.0f * u, py = 300.0f * v;
    const std::int64_t ix = stroke_patterns::floor_cell(px), iy = stroke_patterns::floor_cell(py);
    // 49 cells at most touch a pixel: the list lives on the stack.
    std::array<stroke_patterns::Blade, 49> blades{};
    std::size_t count = 0;
    for (std::int64_t dy = -3; dy <= 3; ++dy)
        for (std::int64_t dx = -3; dx <= 3; ++dx) {
            const std::int64_t cx = ix + dx, cy = iy + dy;
            const std::uint32_t h =
                cell_hash(stroke_patterns::wrapped(cx, 300), stroke_patterns::wrapped(cy, 300), 101);
            const auto r = [h](std::uint32_t k) { return random_of(h, k, 101); };
            const float rx = static_cast<float>(cx) + r(0), ry = static_cast<float>(cy) + r(1);
            const float angle = stroke_patterns::two_pi * r(2);
            const float size = 1.5f + 1.5f * r(3);
            const float bx = size * std::cos(angle), by = size * std::sin(angle);
            const float t = clamp01(((px - rx) * bx + (py - ry) * by) / (bx * bx + by * by));
            const float ox = rx + t * bx - px, oy = ry + t * by - py;
            const float dist = std::sqrt(ox * ox + oy * oy);
            const float a = clamp01(0.5f * (0.9f + 0.5f * r(4)) * (1.0f - 0.6f * t) + 0.5f - g * dist);
            if (a > 0.0f) blades[count++] = {0.6f * r(5) + 0.4f * t, a, 0.45f + 0.3f * r(6) + 0.2f * t};
        }
    // Stable insertion sort by height on the total order: lower blades first.
    for (std::size_t i = 1; i < count; ++i) {
        const stroke_patterns::Blade b = blades[i];
        std::size_t j = i;
        while (j > 0 && std::strong_order(b.height, blades[j - 1].height) < 0) {
            blades[j] = blades[j - 1];
            --j;
        }
        blades[j] = b;
    }
    float height = 0.0f;
    float shade = 0.15f + 0.03f * fbm(128, 102, 2, 0.5f, u, v);
    for (std::size_t i = 0; i < count; ++i) {
        height = lerp(height, blades[i].height, blades[i].cover);
        shade = lerp(shade, blades[i].shade, blades[i].cover);
    }
    return {shade * (1.0f + 0.8f * fbm(24, 103, 3, 0.5f, u, v)), height};
}

PatternPlanes grass() {
    auto [shade, height] = Plane::pair(detail_side, [](std::uint32_t x, std::uint32_t y) {
        const Pixel p = grass_at(texel_centre(x), texel_centre(y));
        return std::pair{p.shade, p.height};
    });
    return {std::move(shade), std::move(height), std::nullopt};
}

Pixel planks_at(float u, float v) {
    const Board b = board_at(u, v);
    const auto r = [&b](std::uint32_t k) { return random_of(b.id, k, 135); };
    const float t = stretched_noise(6, 128, 136, u + r(4), v);
    const float fibre = stretched_noise(3, 512, 137, u + r(5), v);
    const float mx = 32.0f * (1.5f * r(1) + 0.3f) + 0.08f * (r(2) - 0.5f) * b.along;
    const float my = b.across - 16.0f + 96.0f * (r(0) - 0.5f);
    const float ring = frac(0.5f * t + std::sqrt(mx * mx + my * my) / (4.0f + 2.0f * r(3)));
    const float band =
        smooth(clamp01((ring - 0.5f) / (0.65f - 0.5f))) - smooth(clamp01((ring - 0.85f) / (0.65f - 0.5f)));
    const float shade = lerp(0.52f + 0.08f * (r(6) - 0.5f) - 0.06f * band + 0.02f * fibre, 0.2f, b.gap);
    return {shade, -0.03f * band + 0.01f * fibre - b.gap};
}

float planks_alpha(float u, float v) {
    const Board b = board_at(u, v);
    return lerp(0.7f * random_of(b.id, 7, 135), 1.0f, b.gap);
}

PatternPlanes planks() {
    auto [shade, height] = Plane::pair(detail_side, [](std::uint32_t x, std::uint32_t y) {
        const Pixel p = planks_at(texel_centre(x), texel_centre(y));
        return std::pair{p.shade, p.height};
    });
    Plane alpha = Plane::make(detail_side, [](std::uint32_t x, std::uint32_t y) {
        return planks_alpha(texel_centre(x), texel_centre(y));
    });
    return {std::move(shade), std::move(height), std::move(alpha)};
}

Pixel tread_plate_at(float u, float v) {
    // Lenses on a 10 × 10 grid, neighbours turned by a right angle.
    const float hx = 10.0f * u, hy = 10.0f * v;
    const std::int64_t ix = stroke_patterns::floor_cell(hx), iy = stroke_patterns::floor_cell(hy);
    float lens = std::numeric_limits<float>::max();
    std::uint32_t lens_id = 0;
    for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t cx = ix + dx, cy = iy + dy;
            const float ex = hx - static_cast<float>(cx) - 0.5f, ey = hy - static_cast<float>(cy) - 0.5f;
            const bool odd = ((cx + cy) & 1) != 0;
            const float a = odd ? ex : ey, b = odd ? ey : ex;
            const float d = std::max(std::sqrt((a - 1.1822221f) * (a - 1.1822221f) + b * b),
                                     std::sqrt((a + 1.1822221f) * (a + 1.1822221f) + b * b)) -
                            1.2722222f;
            if (d < lens) {
                lens = d;
                lens_id = cell_hash(stroke_patterns::wrapped(cx, 10), stroke_patterns::wrapped(cy, 10), 171);
            }
        }
    const float p = 2.0f * u, q = 2.0f * v;
    const float e = std::min(std::min(2.0f - p, p), std::min(q, 2.0f - q));
    float a = std::fmod(p, 0.25f);
    if (a < 0.0f) a += 0.25f;
    float a2 = std::fmod(q, 0.25f);
    if (a2 < 0.0f) a2 += 0.25f;
    const auto hyp = [](float s, float t) { return std::sqrt(s * s + t * t); };
    const float bolt = std::min(std::min(hyp(q - 0.05f, a - 0.125f), hyp((2.0f - q) - 0.05f, a - 0.125f)),
                                std::min(hyp(p - 0.05f, a2 - 0.125f), hyp((2.0f - p) - 0.05f, a2 - 0.125f)));
    const float plate = clamp01((e - 0.002f) / 0.002f);
    const float bolt_ramp = clamp01((bolt - 0.008f) / (0.0095f - 0.008f));
    const float shoulder = smooth(clamp01((lens - 0.22f) / -0.22f));
    const float top = std::pow(smooth(clamp01(lens / -0.035f)), 0.7f);
    const float wide = stretched_noise(12, 160, 172, u, v);
    const float fine = stretched_noise(24, 320, 173, u, v);
    const float grit = stretched_noise(300, 300, 174, u, v);
    const float streak = 0.07f * (0.6f * wide + 0.4f * fine) * (1.0f - 0.6f * top);
    const float g2 = (0.5f * grit + 0.5f) * (0.5f * grit + 0.5f);
    const float speck = 0.03f * (g2 * g2) * (1.0f - top);
    const float tone = unit_of(cell_hash(lens_id, 3, 175));
    const float z =
        speck + (-0.09f * shoulder * (1.0f - top) + 0.28f * top * (0.85f + 0.3f * tone) + 0.46f + streak);
    const float inside = 1.0f - smooth(bolt_ramp);
    const float bq = bolt / 0.0095f;
    const float dome = std::sqrt(std::max(0.0f, 1.0f - bq * bq));
    const float rim0 = smooth(clamp01((bolt - 0.009f) / (0.0105f - 0.009f)));
    const float rim1 = smooth(clamp01((bolt - 0.0105f) / (0.014f - 0.0105f)));
    float shade = lerp(z, 0.52f + 0.2f * dome, inside) - 0.1f * rim0 * (1.0f - rim1);
    float height = lerp(0.06f * shoulder + 0.94f * top, 0.5f + 0.4f * dome, inside);
    const float edge = 1.0f - smooth(plate);
    shade = lerp(shade, 0.08f, edge);
    height = lerp(height, -0.6f, edge);
    return {shade, height};
}

PatternPlanes tread_plate() {
    auto [shade, height] = Plane::pair(detail_side, [](std::uint32_t x, std::uint32_t y) {
        const Pixel p = tread_plate_at(texel_centre(x), texel_centre(y));
        return std::pair{p.shade, p.height};
    });
    return {std::move(shade), std::move(height), std::nullopt};
}

PoolPixel pool_tile_at(float u, float v) {
    constexpr float g = 3.0f;  // grout half-width in pixels
    const float x = 1024.0f * u, y = 1024.0f * v + 64.0f;
    const std::int64_t tx = stroke_patterns::floor_cell(x / 128.0f),
                       ty = stroke_patterns::floor_cell(y / 128.0f);
    const std::uint32_t id =
        cell_hash(static_cast<std::uint32_t>(tx & 7), static_cast<std::uint32_t>(ty & 7), 181);
    const float ax = x - 128.0f * static_cast<float>(tx), ay = y - 128.0f * static_cast<float>(ty);
    const float dx = std::min(ax, 128.0f - ax), dy = std::min(ay, 128.0f - ay);
    const float d = std::min(dx, dy);
    const float e = 0.06f * (2.0f * unit_of(cell_hash(id, 1, 182)) - 1.0f);
    float s = lerp(e, 0.65f, 1.0f - smooth(clamp01(dx - (g - 0.5f))));
    s = lerp(s, 0.65f, 1.0f - smooth(clamp01(dy - (g - 0.5f))));
    const float rise = 1.0f - smooth(clamp01((d - g) / 4.0f));
    return {0.5f + 0.5f * s, 1.0f - rise * rise,
            lerp(0.2f * unit_of(cell_hash(id, 2, 182)), 1.0f, 1.0f - smooth(clamp01(d - (g - 0.5f))))};
}

PatternPlanes pool_tile() {
    Plane tile = Plane::make(detail_side, [](std::uint32_t x, std::uint32_t y) {
        return pool_tile_at(texel_centre(x), texel_centre(y)).tile;
    });
    Plane bevel = Plane::make(detail_side, [](std::uint32_t x, std::uint32_t y) {
        return pool_tile_at(texel_centre(x), texel_centre(y)).bevel;
    });
    Plane grout = Plane::make(detail_side, [](std::uint32_t x, std::uint32_t y) {
        return pool_tile_at(texel_centre(x), texel_centre(y)).grout;
    });
    return {std::move(tile), std::move(bevel), std::move(grout)};
}

}  // namespace client::scene::detail_textures
