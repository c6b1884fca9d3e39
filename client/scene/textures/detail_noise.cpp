#include "client/scene/textures/detail_noise.hpp"

#include <algorithm>
#include <array>

#include "client/scene/textures/detail_plane.hpp"

namespace client::scene::detail_textures {
namespace noise_cells {

constexpr float two_pi = 6.2831855f;

// floor(t) as a saturating integer, NaN as 0.
std::int64_t cell_of(float t) {
    const float f = std::floor(t);
    if (std::isnan(f)) return 0;
    if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(f);
}

std::uint32_t wrap(std::int64_t c, std::uint32_t n) {
    const auto m = static_cast<std::int64_t>(n);
    return static_cast<std::uint32_t>(((c % m) + m) % m);
}

}  // namespace noise_cells

std::uint32_t cell_hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = (x * 0x8da6b343u) ^ (y * 0xd8163841u) ^ (seed * 0xcb1ab31fu);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    h *= 0x27d4eb2du;
    h ^= h >> 16;
    return h;
}

float stretched_noise(std::uint32_t nx, std::uint32_t ny, std::uint32_t seed, float u, float v) {
    const float px = u * static_cast<float>(nx), py = v * static_cast<float>(ny);
    const float fx = px - std::floor(px), fy = py - std::floor(py);
    const std::int64_t ix = noise_cells::cell_of(px), iy = noise_cells::cell_of(py);
    float corner[2][2];
    for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) {
            const std::uint32_t h =
                cell_hash(noise_cells::wrap(ix + a, nx), noise_cells::wrap(iy + b, ny), seed);
            const float theta = unit_of(h) * noise_cells::two_pi;
            corner[b][a] = (fx - static_cast<float>(a)) * std::cos(theta) +
                           (fy - static_cast<float>(b)) * std::sin(theta);
        }
    const auto fade = [](float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t; };
    const float sx = fade(fx), sy = fade(fy);
    return lerp(lerp(corner[0][0], corner[0][1], sx), lerp(corner[1][0], corner[1][1], sx), sy) * 1.4142135f;
}

float fbm(std::uint32_t cells, std::uint32_t seed, std::uint32_t octaves, float gain, float u, float v) {
    float sum = 0.0f, total = 0.0f, weight = 1.0f;
    for (std::uint32_t k = 0; k < octaves; ++k) {
        const std::uint32_t n = cells << k;
        sum += weight * stretched_noise(n, n, seed + 7919u * k, u, v);
        total += weight;
        weight *= gain;
    }
    return sum / total;
}

FacetSample facet(std::uint32_t n, std::uint32_t seed, float u, float v) {
    const float px = u * static_cast<float>(n), py = v * static_cast<float>(n);
    const std::int64_t ix = noise_cells::cell_of(px), iy = noise_cells::cell_of(py);
    const float ox = std::floor(px) - px, oy = std::floor(py) - py;
    std::array<float, 25> qx{}, qy{};
    std::array<std::uint32_t, 25> ids{};
    for (int i = 0; i < 25; ++i) {
        const int dx = (i % 5) - 2, dy = (i / 5) - 2;
        const std::uint32_t h = cell_hash(noise_cells::wrap(ix + dx, n), noise_cells::wrap(iy + dy, n), seed);
        const std::uint32_t h2 = cell_hash(h, 17, seed);
        qx[static_cast<std::size_t>(i)] = unit_of(h) * 0.8f + static_cast<float>(dx) + 0.1f + ox;
        qy[static_cast<std::size_t>(i)] = unit_of(h2) * 0.8f + static_cast<float>(dy) + 0.1f + oy;
        ids[static_cast<std::size_t>(i)] = h;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < 25; ++i)
        if (qx[best] * qx[best] + qy[best] * qy[best] > qx[i] * qx[i] + qy[i] * qy[i]) best = i;
    const float px0 = qx[best], py0 = qy[best];
    float border = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < 25; ++i) {
        if (i == best) continue;
        const float dx = qx[i] - px0, dy = qy[i] - py0;
        const float mx = (qx[i] + px0) * 0.5f, my = (qy[i] + py0) * 0.5f;
        const float len = std::sqrt(dx * dx + dy * dy);
        border = std::min(border, (mx * dx + my * dy) / std::max(len, 1e-6f));
    }
    return {-px0, -py0, border, ids[best]};
}

Feature chip(std::uint32_t n, std::uint32_t seed, float u, float v, float density, float width_min,
             float width_max, float roughness) {
    const FacetSample f = facet(n, seed, u, v);
    if (random_of(f.id, 1, seed) >= density) return {};
    const float w = random_of(f.id, 2, seed) * (width_max - width_min) + width_min;
    const float d = f.border - w;
    const float x = roughness * stretched_noise(4 * n, 4 * n, seed ^ 0x3c6eu, u, v) + d;
    const float s = static_cast<float>(n) / static_cast<float>(detail_side);
    const float a = clamp01(x / 0.12f);
    const float b = clamp01((x + 0.6f * s) / (1.2f * s));
    const float open = 1.0f - smooth(a);
    return {smooth(b), 1.0f - open * open, random_of(f.id, 3, seed)};
}

Feature stone(std::uint32_t n, std::uint32_t seed, float u, float v, float density, float radius_min,
              float radius_max, float roughness) {
    const float px = u * static_cast<float>(n), py = v * static_cast<float>(n);
    const std::int64_t ix = noise_cells::cell_of(px), iy = noise_cells::cell_of(py);
    const float ox = std::floor(px) - px, oy = std::floor(py) - py;
    float f1 = std::numeric_limits<float>::max();
    std::uint32_t id = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const std::uint32_t h =
                cell_hash(noise_cells::wrap(ix + dx, n), noise_cells::wrap(iy + dy, n), seed);
            const std::uint32_t h2 = cell_hash(h, 17, seed);
            const float qx = unit_of(h) * 0.8f + static_cast<float>(dx) + 0.1f + ox;
            const float qy = unit_of(h2) * 0.8f + static_cast<float>(dy) + 0.1f + oy;
            const float d = std::sqrt(qx * qx + qy * qy);
            if (d < f1) {
                f1 = d;
                id = h;
            }
        }
    if (random_of(id, 1, seed) >= density) return {};
    const float k = static_cast<float>(detail_side) / static_cast<float>(n);
    const float r = (random_of(id, 2, seed) * (radius_max - radius_min) + radius_min) * k;
    const float d = roughness * stretched_noise(2 * n, 2 * n, seed ^ 0x5bd1u, u, v) + k * f1;
    const float cover = smooth(clamp01((d - (r + 0.6f)) / ((r - 0.6f) - (r + 0.6f))));
    const float q = d / r;
    return {cover, std::sqrt(std::max(0.0f, 1.0f - q * q)), random_of(id, 3, seed)};
}

Board board_at(float u, float v) {
    const float y = v * static_cast<float>(detail_side);
    const float row_f = std::floor(y * 0.03125f);
    std::uint32_t j = 0;
    if (row_f >= 31.0f)
        j = 31;  // also past the last row: saturates to it
    else if (row_f > 0.0f)
        j = static_cast<std::uint32_t>(row_f);
    const std::uint32_t m = cell_hash(j, 0, 131);
    const std::uint32_t boards = (m & 1u) + 1u;
    float x = std::fmod(u * 1024.0f - unit_of(cell_hash(j, 1, 131)) * 1024.0f, 1024.0f);
    if (x < 0.0f) x += 1024.0f;
    const float length = 1024.0f / static_cast<float>(boards);
    float start = 0.0f, end = 1024.0f;
    std::uint32_t identity = 20;
    if (boards == 2) {
        const float joint = length * ((unit_of(cell_hash(j, 11, 131)) - 0.5f) * 0.4f + 1.0f);
        if (x >= joint) {
            start = joint;
            identity = 21;
        } else {
            end = joint;
        }
    }
    Board out;
    out.along = x - start;
    out.across = y - 32.0f * static_cast<float>(j);
    const float a = clamp01((std::min(x - start, end - x) - 0.3f) / 0.8f);
    const float b = clamp01(std::min(out.across, 32.0f - out.across) - 0.6f);
    out.gap = std::max(1.0f - smooth(a), 1.0f - smooth(b));
    out.id = cell_hash(j, identity, 131);
    out.row = j;
    return out;
}

float cavities(const Plane& heights, float scale, std::size_t i) {
    static constexpr std::array<float, 10> radii = {1, 2, 3, 4, 6, 8, 11, 15, 20, 27};
    const auto n = heights.side;
    const auto x = static_cast<std::int64_t>(i % n), y = static_cast<std::int64_t>(i / n);
    const float h0 = heights.values[i];
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float angle = (static_cast<float>(k) + 0.5f) / 8.0f * noise_cells::two_pi;
        const float c = std::cos(angle), s = std::sin(angle);
        float g = 0.0f;
        for (const float r : radii) {
            const float sample = heights.at(x + static_cast<std::int64_t>(std::round(c * r)),
                                            y + static_cast<std::int64_t>(std::round(s * r)));
            g = std::max(g, (sample - h0) * scale / r);
        }
        sum += 1.0f / (g * g + 1.0f);
    }
    return sum / 8.0f;
}

}  // namespace client::scene::detail_textures
