#include "client/scene/textures/shared_textures.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>

#include <oneapi/tbb/collaborative_call_once.h>

#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "common/log.hpp"

namespace client::scene::detail_textures {

namespace {

constexpr std::string_view log_target = "velarkin_client::detail_textures";

float seconds_since(std::chrono::steady_clock::time_point began) {
    const auto elapsed = std::chrono::steady_clock::now() - began;
    return elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();
}

float centre_of(std::uint32_t i, std::size_t side) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(side);
}

constexpr std::size_t caustic_side = 512;
constexpr std::size_t blade_side = 1024;
constexpr float blade_cell = 4.0f;         // texel units a cell, one blade each
constexpr std::int64_t blade_cells = 256;  // across the texture
constexpr float blade_half_width = 1.75f;  // texel units

// One blade's values, drawn from its cell (hashed wrapped, placed unwrapped).
struct Blade {
    float root_x = 0.0f, root_y = 0.0f;
    float cos_t = 1.0f, sin_t = 0.0f;
    float half_length = 0.0f;
    float r4 = 0.0f, r5 = 0.0f, r6 = 0.0f;
};

Blade blade_of(std::int64_t cx, std::int64_t cy) {
    const auto wrap = [](std::int64_t c) {
        return static_cast<std::uint32_t>(((c % blade_cells) + blade_cells) % blade_cells);
    };
    const std::uint32_t id = cell_hash(wrap(cx), wrap(cy), 142);
    float r[7];
    for (std::uint32_t j = 0; j < 7; ++j) r[j] = unit_of(cell_hash(id, j, 143));
    Blade b;
    b.root_x = blade_cell * (static_cast<float>(cx) + r[0]);
    b.root_y = blade_cell * (static_cast<float>(cy) + r[1]);
    const float theta = 3.14159265f * r[2];
    b.cos_t = std::cos(theta);
    b.sin_t = std::sin(theta);
    const float length_span = 4.2f - 2.6f;
    b.half_length = 2.6f + length_span * r[3];
    b.r4 = r[4];
    b.r5 = r[5];
    b.r6 = r[6];
    return b;
}

// The blade's shade: a pale few whatever the tone, the rest from the tone
// at their root, held to 0.8.
float shade_of(const Blade& b) {
    if (b.r6 < 0.07f) {
        const float pale_span = 1.0f - 0.8f;
        return 0.8f + pale_span * b.r4;
    }
    const float tu = frac(b.root_x / static_cast<float>(blade_side));
    const float tv = frac(b.root_y / static_cast<float>(blade_side));
    const float tone = 0.5f + 0.5f * fbm(40, 144, 2, 0.5f, tu, tv);
    const float shade_span = 0.72f - 0.3f;
    return std::min(0.8f, (0.3f + shade_span * b.r4) * (0.75f + 0.5f * tone));
}

std::pair<float, float> blade_texel(std::uint32_t x, std::uint32_t y, std::size_t side) {
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float u = centre_of(x, side), v = centre_of(y, side);
    const auto cx = static_cast<std::int64_t>(std::floor(px / blade_cell));
    const auto cy = static_cast<std::int64_t>(std::floor(py / blade_cell));
    float best = 0.06f + 0.05f * fbm(200, 141, 2, 0.5f, u, v);
    float green = 0.3f;
    for (std::int64_t oy = -3; oy <= 3; ++oy)
        for (std::int64_t ox = -3; ox <= 3; ++ox) {
            const Blade b = blade_of(cx + ox, cy + oy);
            const float dx = px - b.root_x, dy = py - b.root_y;
            const float along = std::abs(dx * b.cos_t + dy * b.sin_t);
            const float across = std::abs(dy * b.cos_t - dx * b.sin_t);
            // The cheap box test first: only covering blades pay for the tone.
            if (along >= b.half_length || across >= blade_half_width) continue;
            const float s = shade_of(b);
            const float t = along / b.half_length;
            const float h = std::pow(1.0f - t * t, 0.7f) * s * clamp01(blade_half_width - across);
            if (h > best) {
                best = h;
                green = std::clamp((s - 0.54f) * 0.2f + 0.25f + 0.5f * b.r5, 0.05f, 0.95f);
            }
        }
    return {best, green};
}

float caustic_red(std::uint32_t x, std::uint32_t y) {
    const float u = centre_of(x, caustic_side), v = centre_of(y, caustic_side);
    const float a = stretched_noise(3, 3, 192, u, v);
    const float b = stretched_noise(3, 3, 193, u, v);
    const float edge = facet(7, 191, u + 0.03f * a, v + 0.03f * b).border;
    // 1 on a cell edge, a half at 0.06 cell widths from it.
    const float d = edge / 0.06f;
    return 1.0f / (d * d + 1.0f);
}

Plane caustic_noise(std::uint32_t seed) {
    return Plane::make(caustic_side, [seed](std::uint32_t x, std::uint32_t y) {
        return clamp01(0.5f + fbm(4, seed, 2, 0.5f, centre_of(x, caustic_side), centre_of(y, caustic_side)));
    });
}

using TextureResource = kelvane_texture::texture_resource::TextureResource;

// A process-wide once-cell: the first caller builds, later ones wait and
// share; `done` tells others that it is built without waiting.
struct Once {
    tbb::collaborative_once_flag flag;
    std::optional<TextureResource> made;
    std::atomic<bool> done{false};
};

template <class Build>
TextureResource once(Once& cell, Build&& build) {
    tbb::collaborative_call_once(cell.flag, [&] {
        cell.made = build();
        cell.done.store(true, std::memory_order_release);
    });
    return *cell.made;
}

Once& caustics_cell() {
    static Once cell;
    return cell;
}

Once& blades_cell() {
    static Once cell;
    return cell;
}

}  // namespace

std::array<Plane, 3> caustic_planes() {
    Plane red = Plane::make(caustic_side, caustic_red);
    Plane green = caustic_noise(194);
    Plane blue = caustic_noise(196);
    return {std::move(red), std::move(green), std::move(blue)};
}

std::pair<Plane, Plane> blade_field(std::size_t side) {
    return Plane::pair(side, [side](std::uint32_t x, std::uint32_t y) { return blade_texel(x, y, side); });
}

std::array<Plane, 3> blade_planes() {
    auto [red, green] = blade_field(blade_side);
    // Not clamped here: the texel bytes clamp it.
    Plane blue = Plane::make(blade_side, [](std::uint32_t x, std::uint32_t y) {
        return 0.5f + 0.55f * fbm(40, 145, 3, 0.55f, centre_of(x, blade_side), centre_of(y, blade_side));
    });
    return {std::move(red), std::move(green), std::move(blue)};
}

TextureResource caustics() {
    return once(caustics_cell(), [] {
        const auto began = std::chrono::steady_clock::now();
        const std::array<Plane, 3> planes = caustic_planes();
        TextureResource out = texture(planes, nullptr, Pattern::PoolTile);
        common::log::info(log_target, "pool caustics made in {:.2f} s", seconds_since(began));
        return out;
    });
}

TextureResource blades() {
    return once(blades_cell(), [] {
        const auto began = std::chrono::steady_clock::now();
        const std::array<Plane, 3> planes = blade_planes();
        TextureResource out = texture(planes, nullptr, Pattern::Grass);
        common::log::info(log_target, "grass blade field made in {:.2f} s", seconds_since(began));
        return out;
    });
}

bool caustics_made() {
    return caustics_cell().done.load(std::memory_order_acquire);
}

bool blades_made() {
    return blades_cell().done.load(std::memory_order_acquire);
}

}  // namespace client::scene::detail_textures
