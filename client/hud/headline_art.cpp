#include "client/hud/headline_art.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-material/shader/shader.hpp"
#include "kelvane-texture/picture/picture.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::hud {

namespace headline_art {

std::uint8_t byte_of(float channel) {
    return std::uint8_t(std::clamp(std::round(255.0f * channel), 0.0f, 255.0f));
}

// The grey of a decoded picture, one byte a pixel: a grey picture as it is,
// colour by its luma; 16-bit samples by their high byte and float samples
// clamped to [0, 1].
std::vector<std::uint8_t> grey_of(const kelvane_texture::picture::Picture& picture) {
    using kelvane_texture::picture::Layout;
    const std::size_t channels = kelvane_texture::picture::channel_count(picture.layout);
    const std::size_t texel = kelvane_texture::picture::bytes_per_texel(picture.layout);
    const std::size_t width = texel / channels;  // bytes a sample
    const bool floats = picture.layout == Layout::Rgb32F || picture.layout == Layout::Rgba32F;
    auto sample = [&](const std::uint8_t* at) -> float {
        if (floats) {
            float v = 0.0f;
            std::memcpy(&v, at, sizeof v);
            return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f) * 255.0f;
        }
        if (width == 2) {
            std::uint16_t v = 0;
            std::memcpy(&v, at, sizeof v);
            return float(v >> 8);
        }
        return float(*at);
    };
    const std::size_t pixels = std::size_t(picture.width) * picture.height;
    std::vector<std::uint8_t> grey(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* at = &picture.samples[i * texel];
        float g = sample(at);
        if (channels >= 3)
            g = 0.299f * sample(at) + 0.587f * sample(at + width) + 0.114f * sample(at + 2 * width);
        grey[i] = byte_of(g / 255.0f);
    }
    return grey;
}

// A shader definition file's text as an embedded shader; a text that does
// not parse stops the program naming the file.
kelvane_material::shader::ShaderResource shader_of(std::string_view path, std::string_view text) {
    auto definition = kelvane_material::shader::from_str(text);
    if (!definition)
        common::panic(fmt::format("{} failed to parse: {}", path, definition.error().to_string()));
    return kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
}

// The texture a locked resource just made from bytes holds.
kelvane_texture::Texture& loaded_texture(auto& guard) {
    auto* t = guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
    if (t == nullptr) common::panic("a texture made from bytes is loaded");
    return *t;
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

Rgba8Picture world_map(std::span<const std::uint8_t> land) {
    auto decoded = kelvane_texture::picture::decode(land, std::nullopt);
    if (!decoded)
        common::panic(fmt::format("data/ui/world_land.png does not decode: {}", decoded.error().text));
    const std::vector<std::uint8_t> grey = headline_art::grey_of(*decoded);
    return world_map(decoded->width, decoded->height, grey);
}

kelvane_texture::texture_resource::TextureResource picture_texture(std::uint32_t width, std::uint32_t height,
                                                                   std::span<const std::uint8_t> pixels) {
    auto texture = kelvane_texture::texture_resource::from_bytes(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{width, height},
        kelvane_texture::TexturePixelKind::RGBA8, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
    if (!texture) common::panic("a headline's picture is four bytes a pixel");
    {
        auto guard = texture->untyped.lock();
        headline_art::loaded_texture(guard).set_minification_filter(
            kelvane_texture::TextureMinificationFilter::Linear);
    }
    return std::move(*texture);
}

kelvane_material::MaterialResource globe_material(std::string_view shader,
                                                  std::span<const std::uint8_t> land) {
    auto globe_shader = headline_art::shader_of("data/shaders/globe_face.ron", shader);
    const Rgba8Picture map = world_map(land);
    auto texture = picture_texture(map.width, map.height, map.pixels);
    {
        // The map goes round the planet and stops at the poles.
        auto guard = texture.untyped.lock();
        kelvane_texture::Texture& t = headline_art::loaded_texture(guard);
        t.set_s_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
        t.set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    }
    auto material = kelvane_material::Material::from_shader(std::move(globe_shader));
    material.bind("globeMap", kelvane_material::MaterialResourceBinding(std::move(texture)));
    material.set_property("scroll", 0.0f);
    return kelvane_material::MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(std::move(material)));
}

SparkLook spark_material(std::string_view shader) {
    auto spark_shader = headline_art::shader_of("data/shaders/firework_spark.ron", shader);
    auto material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(std::move(spark_shader))));
    const Rgba8Picture streak = spark_streak();
    return SparkLook{std::move(material), picture_texture(streak.width, streak.height, streak.pixels)};
}

}  // namespace client::hud
