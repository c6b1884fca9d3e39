#include "client/scene/textures/caustics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::caustics {

namespace {

constexpr std::uint32_t cells = 6;

std::uint32_t hash2(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ 0x2545f491u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// The feature point of cell (cx, cy), wrapped so that the pattern repeats.
std::array<float, 2> feature(int cx, int cy) {
    const auto wx = static_cast<std::uint32_t>((cx % static_cast<int>(cells) + cells) % cells);
    const auto wy = static_cast<std::uint32_t>((cy % static_cast<int>(cells) + cells) % cells);
    const std::uint32_t h = hash2(wx, wy);
    const float fx = 0.15f + 0.7f * static_cast<float>(h & 0xffffu) / 65535.0f;
    const float fy = 0.15f + 0.7f * static_cast<float>(h >> 16) / 65535.0f;
    return {static_cast<float>(cx) + fx, static_cast<float>(cy) + fy};
}

// How far the point lies from the nearest cell edge, in cells: the gap
// between its nearest and second nearest feature points.
float edge_gap(float x, float y) {
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    float first = 1e9f, second = 1e9f;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const auto f = feature(cx + i, cy + j);
            const float d = std::hypot(f[0] - x, f[1] - y);
            if (d < first) {
                second = first;
                first = d;
            } else if (d < second) {
                second = d;
            }
        }
    return second - first;
}

}  // namespace

std::vector<std::uint8_t> bytes() {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / side * cells;
            const float v = (static_cast<float>(y) + 0.5f) / side * cells;
            const float line = std::exp(-edge_gap(u, v) * 9.0f);
            const auto byte = static_cast<std::uint8_t>(std::clamp(std::round(line * 255.0f), 0.0f, 255.0f));
            const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 4;
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 4, byte);
        }
    return out;
}

kelvane_texture::texture_resource::TextureResource texture() {
    static std::once_flag once;
    static std::optional<kelvane_texture::texture_resource::TextureResource> made;
    std::call_once(once, [] {
        auto built =
            kelvane_texture::Texture::from_bytes(kelvane_texture::texture_kind::Rectangle{side, side},
                                                 kelvane_texture::TexturePixelKind::RGBA8, bytes());
        if (!built) common::panic("the caustics are four bytes a texel");
        made = kelvane_texture::texture_resource::TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(std::move(*built)));
        auto guard = made->untyped.lock();
        auto* t =
            guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
        if (t == nullptr) common::panic("a texture made from bytes is loaded");
        t->set_s_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
        t->set_t_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
    });
    return *made;
}

}  // namespace client::caustics
