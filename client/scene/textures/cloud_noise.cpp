#include "client/scene/textures/cloud_noise.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene::cloud_noise {
namespace {

constexpr std::size_t texels = std::size_t{side} * side * side;

constexpr std::array<std::array<float, 3>, 12> gradients{{{1, 1, 0},
                                                          {-1, 1, 0},
                                                          {1, -1, 0},
                                                          {-1, -1, 0},
                                                          {1, 0, 1},
                                                          {-1, 0, 1},
                                                          {1, 0, -1},
                                                          {-1, 0, -1},
                                                          {0, 1, 1},
                                                          {0, -1, 1},
                                                          {0, 1, -1},
                                                          {0, -1, -1}}};

// A cell index brought into [0, n). The noises ask for cells one beyond the
// texture's edge at most, so the two divisions are left for the rare index
// further out: they were most of a texel's cost.
std::uint32_t wrap(std::int64_t i, std::uint32_t n) {
    const std::int64_t m = static_cast<std::int64_t>(n);
    if (i >= 0 && i < m) return static_cast<std::uint32_t>(i);
    if (i < 0 && i >= -m) return static_cast<std::uint32_t>(i + m);
    if (i >= m && i < 2 * m) return static_cast<std::uint32_t>(i - m);
    return static_cast<std::uint32_t>(((i % m) + m) % m);
}

float fade(float t) {
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// A Worley cell's feature point within it, from the cell's hash.
glm::vec3 feature_offset(std::uint32_t h) {
    return glm::vec3(static_cast<float>(h & 1023u) / 1024.0f, static_cast<float>((h >> 10) & 1023u) / 1024.0f,
                     static_cast<float>((h >> 20) & 1023u) / 1024.0f);
}

// The Worley and gradient noises, given what a cell (x, y, z) of the
// wrapped lattice holds: `offset_of` its feature point, `gradient_of` its
// gradient's index. `worley` and `perlin` hash each cell as they reach it;
// the volume reads tables worked out once.
template <class Offset>
float worley_by(glm::vec3 p, std::uint32_t n, const Offset& offset_of) {
    const glm::vec3 q = p * static_cast<float>(n);
    const std::int64_t ix = static_cast<std::int64_t>(std::floor(q.x));
    const std::int64_t iy = static_cast<std::int64_t>(std::floor(q.y));
    const std::int64_t iz = static_cast<std::int64_t>(std::floor(q.z));
    // The 27 neighbours share three wrapped indices and three corners on
    // each axis.
    std::array<std::uint32_t, 3> wx, wy, wz;
    std::array<float, 3> cx, cy, cz;
    for (std::int64_t d = -1; d <= 1; ++d) {
        const auto k = static_cast<std::size_t>(d + 1);
        wx[k] = wrap(ix + d, n);
        wy[k] = wrap(iy + d, n);
        wz[k] = wrap(iz + d, n);
        cx[k] = static_cast<float>(ix + d);
        cy[k] = static_cast<float>(iy + d);
        cz[k] = static_cast<float>(iz + d);
    }
    float best = std::numeric_limits<float>::max();
    for (std::size_t kz = 0; kz < 3; ++kz)
        for (std::size_t ky = 0; ky < 3; ++ky)
            for (std::size_t kx = 0; kx < 3; ++kx) {
                const glm::vec3 o = offset_of(wx[kx], wy[ky], wz[kz]);
                const glm::vec3 d = q - glm::vec3(cx[kx] + o.x, cy[ky] + o.y, cz[kz] + o.z);
                best = std::min(best, d.x * d.x + d.y * d.y + d.z * d.z);
            }
    return 1.0f - std::min(std::sqrt(best), 1.0f);
}

template <class Gradient>
float perlin_by(glm::vec3 p, std::uint32_t n, const Gradient& gradient_of) {
    const glm::vec3 q = p * static_cast<float>(n);
    const glm::vec3 i(std::floor(q.x), std::floor(q.y), std::floor(q.z));
    const glm::vec3 f = q - i;
    const auto ix = static_cast<std::int64_t>(i.x), iy = static_cast<std::int64_t>(i.y),
               iz = static_cast<std::int64_t>(i.z);
    float corner[2][2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const auto& g = gradients[gradient_of(wrap(ix + dx, n), wrap(iy + dy, n), wrap(iz + dz, n))];
                corner[dz][dy][dx] = g[0] * (f.x - static_cast<float>(dx)) +
                                     g[1] * (f.y - static_cast<float>(dy)) +
                                     g[2] * (f.z - static_cast<float>(dz));
            }
    const float u = fade(f.x), v = fade(f.y), w = fade(f.z);
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float along_y[2];
    for (int dz = 0; dz < 2; ++dz)
        along_y[dz] =
            lerp(lerp(corner[dz][0][0], corner[dz][0][1], u), lerp(corner[dz][1][0], corner[dz][1][1], u), v);
    return lerp(along_y[0], along_y[1], w);
}

// One noise's lattice of n³ cells worked out once for the whole volume, so
// that a texel reads its 27 cells (or 8 corners) instead of hashing each
// again: what a cell holds is its hash's, so the bytes are `worley`'s and
// `perlin`'s.
template <class Value>
struct Lattice {
    std::uint32_t n = 0;
    std::vector<Value> cells;  // cell (x, y, z) at x + n (y + n z)

    template <class Make>
    Lattice(std::uint32_t size, const Make& make) : n(size), cells(std::size_t{size} * size * size) {
        for (std::uint32_t z = 0; z < n; ++z)
            for (std::uint32_t y = 0; y < n; ++y)
                for (std::uint32_t x = 0; x < n; ++x) cells[at(x, y, z)] = make(x, y, z);
    }
    std::size_t at(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
        return x + std::size_t{n} * (y + std::size_t{n} * z);
    }
    Value operator()(std::uint32_t x, std::uint32_t y, std::uint32_t z) const { return cells[at(x, y, z)]; }
};

using WorleyCells = Lattice<glm::vec3>;
using PerlinCells = Lattice<std::uint8_t>;

WorleyCells worley_cells(std::uint32_t n, std::uint32_t seed) {
    return WorleyCells(n, [seed](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return feature_offset(cell_hash3(x, y, z, seed));
    });
}

std::vector<PerlinCells> fbm_cells(std::uint32_t cells, std::uint32_t octaves, std::uint32_t seed) {
    std::vector<PerlinCells> out;
    for (std::uint32_t k = 0; k < octaves; ++k)
        out.emplace_back(cells << k, [seed = seed + k](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
            return static_cast<std::uint8_t>(cell_hash3(x, y, z, seed) % 12);
        });
    return out;
}

float worley_in(const WorleyCells& cells, glm::vec3 p) {
    return worley_by(p, cells.n, cells);
}

// Octaves 0 .. count − 1 of `octave` summed, each half the one before.
template <class Octave>
float fbm(std::uint32_t count, const Octave& octave) {
    float amplitude = 0.5f, sum = 0.0f, total = 0.0f;
    for (std::uint32_t k = 0; k < count; ++k) {
        sum += amplitude * octave(k);
        total += amplitude;
        amplitude *= 0.5f;
    }
    return sum / total;
}

float perlin_fbm_in(const std::vector<PerlinCells>& octaves, glm::vec3 p) {
    return fbm(static_cast<std::uint32_t>(octaves.size()),
               [&](std::uint32_t k) { return perlin_by(p, octaves[k].n, octaves[k]); });
}

// Every lattice the volume reads, in the order `texel_values` reads them.
struct Lattices {
    WorleyCells shape = worley_cells(4, 100), shape8 = worley_cells(8, 101), shape16 = worley_cells(16, 102);
    WorleyCells fine6 = worley_cells(6, 200), fine12 = worley_cells(12, 201), fine24 = worley_cells(24, 202);
    std::vector<PerlinCells> broad = fbm_cells(4, 5, 0), blue = fbm_cells(3, 3, 50);
};

std::array<float, 4> texel_values(const Lattices& l, std::size_t index) {
    const std::size_t x = index % side, y = (index / side) % side, z = index / (std::size_t{side} * side);
    const glm::vec3 p((static_cast<float>(x) + 0.5f) / side, (static_cast<float>(y) + 0.5f) / side,
                      (static_cast<float>(z) + 0.5f) / side);
    const float w = worley_in(l.shape, p);
    const float coarse = 0.625f * w + 0.25f * worley_in(l.shape8, p) + 0.125f * worley_in(l.shape16, p);
    const float g = std::min(2.0f * std::abs(perlin_fbm_in(l.broad, p)), 1.0f);
    const float pw = w + g * (1.0f - w);
    const float red = (pw - (coarse - 1.0f)) / (1.0f - (coarse - 1.0f));
    const float green =
        0.625f * worley_in(l.fine6, p) + 0.25f * worley_in(l.fine12, p) + 0.125f * worley_in(l.fine24, p);
    const float blue = perlin_fbm_in(l.blue, p);
    return {red, green, blue, coarse};
}

}  // namespace

std::uint32_t cell_hash3(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t seed) {
    std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (z * 0xC2B2AE3Du) ^ (seed * 0x27D4EB2Fu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float worley(glm::vec3 p, std::uint32_t n, std::uint32_t seed) {
    return worley_by(p, n, [seed](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return feature_offset(cell_hash3(x, y, z, seed));
    });
}

float perlin(glm::vec3 p, std::uint32_t n, std::uint32_t seed) {
    return perlin_by(p, n, [seed](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return cell_hash3(x, y, z, seed) % 12;
    });
}

float perlin_fbm(glm::vec3 p, std::uint32_t cells, std::uint32_t octaves, std::uint32_t seed) {
    return fbm(octaves, [&](std::uint32_t k) { return perlin(p, cells << k, seed + k); });
}

std::vector<std::uint8_t> bytes() {
    const Lattices lattices;
    auto values = std::make_unique<std::array<float, 4>[]>(texels);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, texels, 4096),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                              values[i] = texel_values(lattices, i);
                      });
    std::array<float, 4> lo, hi;
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(std::numeric_limits<float>::lowest());
    for (std::size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 4; ++c) {
            lo[c] = std::min(lo[c], values[i][c]);
            hi[c] = std::max(hi[c], values[i][c]);
        }
    std::vector<std::uint8_t> out(texels * 4);
    for (std::size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 4; ++c) {
            const float span = hi[c] - lo[c];
            const float scaled = span > 0.0f ? (values[i][c] - lo[c]) / span * 255.0f : 0.0f;
            out[i * 4 + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(std::clamp(std::round(scaled), 0.0f, 255.0f));
        }
    return out;
}

kelvane_texture::texture_resource::TextureResource build() {
    const auto began = std::chrono::steady_clock::now();
    auto made = kelvane_texture::Texture::from_bytes(kelvane_texture::texture_kind::Volume{side, side, side},
                                                     kelvane_texture::TexturePixelKind::RGBA8, bytes());
    if (!made) common::panic("the cloud noise is four bytes a texel");
    auto resource = kelvane_texture::texture_resource::TextureResource::new_embedded(
        std::make_unique<kelvane_texture::Texture>(std::move(*made)));
    {
        auto guard = resource.untyped.lock();
        auto* texture =
            guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
        if (texture == nullptr) common::panic("a texture made from bytes is loaded");
        texture->set_s_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
        texture->set_t_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
        texture->set_r_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
    }
    const float ms =
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - began).count();
    common::log::info("velarkin_client::cloud_noise", "cloud noise: {}x{}x{} texels in {:.0f} ms", side, side,
                      side, ms);
    return resource;
}

namespace {

struct Shared {
    tbb::collaborative_once_flag once;
    std::optional<kelvane_texture::texture_resource::TextureResource> made;
    std::atomic<bool> done{false};
};

Shared& shared() {
    static Shared cell;
    return cell;
}

}  // namespace

kelvane_texture::texture_resource::TextureResource texture() {
    Shared& cell = shared();
    tbb::collaborative_call_once(cell.once, [&] {
        cell.made = build();
        cell.done.store(true, std::memory_order_release);
    });
    return *cell.made;
}

bool built() {
    return shared().done.load(std::memory_order_acquire);
}

}  // namespace client::scene::cloud_noise
