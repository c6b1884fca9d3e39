#include "client/effects/wheel_effects/textures.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/textures/from_texels.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::effects::wheel_effects {

namespace shape_detail {

float fade(float t) {
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

float smooth(float t) {
    return (3.0f - 2.0f * t) * t * t;
}

float octaves(std::uint32_t seed, std::uint32_t period, int count, float u, float v) {
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int k = 0; k < count; ++k) {
        sum += weight * periodic_noise(seed + 7919u * static_cast<std::uint32_t>(k), period << k, u, v);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

struct Coords {
    float X, Y, u, v, r;
};

Coords coords(int x, int y, int width) {
    const float w = static_cast<float>(width);
    const float X = ((static_cast<float>(x) + 0.5f) / w) * 2.0f - 1.0f;
    const float Y = ((static_cast<float>(y) + 0.5f) / w) * 2.0f - 1.0f;
    // The neighbours past the border wrap the noise.
    const float u = std::fmod((X + 1.0f) * 0.5f + 1.0f, 1.0f);
    const float v = std::fmod((Y + 1.0f) * 0.5f + 1.0f, 1.0f);
    return {X, Y, u, v, std::sqrt(X * X + Y * Y)};
}

std::uint8_t normal_byte(float n) {
    const float c = std::max(0.0f, n * 0.5f + 0.5f);
    if (c > 1.0f) return 255;
    return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

template <typename Height, typename Coverage>
std::vector<std::uint8_t> image(int side, float factor, Height height, Coverage coverage) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(side * side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = height(x + 1, y) - height(x - 1, y);
            const float dy = height(x, y + 1) - height(x, y - 1);
            const glm::vec3 n = glm::normalize(glm::vec3(factor * dx, factor * dy, 1.0f));
            const std::size_t i = static_cast<std::size_t>(y * side + x) * 4;
            out[i] = static_cast<std::uint8_t>(std::clamp(std::round(coverage(x, y) * 255.0f), 0.0f, 255.0f));
            out[i + 1] = normal_byte(n.x);
            out[i + 2] = normal_byte(n.y);
            out[i + 3] = 255;
        }
    return out;
}

}  // namespace shape_detail

float periodic_noise(std::uint32_t seed, std::uint32_t period, float u, float v) {
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    const float ixf = std::floor(x), iyf = std::floor(y);
    const float fx = x - ixf, fy = y - iyf;
    const auto ix = static_cast<std::int64_t>(ixf), iy = static_cast<std::int64_t>(iyf);
    const auto P = static_cast<std::int64_t>(period);
    float corner[2][2];
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const auto cx = static_cast<std::uint32_t>((((ix + dx) % P) + P) % P);
            const auto cy = static_cast<std::uint32_t>((((iy + dy) % P) + P) % P);
            std::uint32_t h = (cx * 0x8da6b343u) ^ (seed * 0xcb1ab31fu) ^ (cy * 0xd8163841u);
            h = ((h >> 13) ^ h) * 0x5bd1e995u;
            h = h ^ (h >> 15);
            h = h * 0x27d4eb2du;
            const float angle = static_cast<float>((h >> 8) ^ (h >> 24)) * (1.0f / 16777216.0f) * 6.2831855f;
            corner[dy][dx] = std::cos(angle) * (fx - static_cast<float>(dx)) +
                             std::sin(angle) * (fy - static_cast<float>(dy));
        }
    const float a = shape_detail::fade(fx), b = shape_detail::fade(fy);
    const float low = corner[0][0] + (corner[0][1] - corner[0][0]) * a;
    const float high = corner[1][0] + (corner[1][1] - corner[1][0]) * a;
    return 1.4142135f * (low + (high - low) * b);
}

std::vector<std::uint8_t> puff_image() {
    using namespace shape_detail;
    constexpr int side = 128;
    const auto radius = [](const Coords& c) { return (1.0f + 0.22f * octaves(11, 4, 4, c.u, c.v)) * c.r; };
    const auto height = [&](int x, int y) {
        const Coords c = coords(x, y, side);
        const float g = octaves(37, 6, 2, c.u, c.v) * 0.08f;
        const float rp = radius(c);
        return (1.0f + g) * std::sqrt(std::max(0.0f, 1.0f - rp * rp));
    };
    const auto coverage = [&](int x, int y) {
        const Coords c = coords(x, y, side);
        const float D = octaves(23, 8, 3, c.u, c.v) * 0.1f + 0.9f;
        const float t = std::clamp((radius(c) - 0.95f) / (0.15f - 0.95f), 0.0f, 1.0f);
        return std::clamp(smooth(t) * D, 0.0f, 1.0f);
    };
    return image(side, -32.0f, height, coverage);
}

std::vector<std::uint8_t> chip_image() {
    using namespace shape_detail;
    constexpr int side = 64;
    const auto outline = [](const Coords& c) {
        const float a = std::atan2(c.Y, c.X);
        return 0.66f + 0.1f * std::sin(3.0f * a + 0.7f) + 0.06f * std::sin(5.0f * a + 2.1f) +
               0.04f * std::sin(7.0f * a + 4.0f);
    };
    const auto height = [&](int x, int y) {
        const Coords c = coords(x, y, side);
        const float B = octaves(5, 3, 2, c.u, c.v) * 0.08f;
        const float q = c.r / outline(c);
        return B + std::sqrt(std::max(0.0f, 1.0f - q * q));
    };
    const auto coverage = [&](int x, int y) {
        const Coords c = coords(x, y, side);
        const float R = outline(c);
        return smooth(std::clamp((c.r - (R + 0.05f)) / ((R - 0.05f) - (R + 0.05f)), 0.0f, 1.0f));
    };
    return image(side, -16.0f, height, coverage);
}

TextureResource shape_texture(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    return scene::textures::tiling_texture(std::move(rgba), width, height, "wheel effect texture");
}

const std::pair<TextureResource, TextureResource>& shape_textures() {
    static const std::pair<TextureResource, TextureResource> pair = [] {
        TextureResource first = shape_texture(puff_image(), 128, 128);
        TextureResource second = shape_texture(chip_image(), 64, 64);
        return std::pair{std::move(first), std::move(second)};
    }();
    return pair;
}

kelvane_material::shader::ShaderResource load_shader(std::string_view path) {
    const std::filesystem::path file{std::string(path)};
    auto definition = kelvane_material::shader::from_str(scene::assets::read_shader(file));
    if (!definition)
        common::panic(
            fmt::format("shader {} failed to parse: {}", file.string(), definition.error().to_string()));
    return kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
}

}  // namespace client::effects::wheel_effects
