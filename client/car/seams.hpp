#pragma once
// Stand-ins for the decal layer (the painted car pictures and the tyre
// lettering), which lands beside the car on the track: a request gives a key
// at once, and the picture for a key is delivered as a 1 × 1 texture on the
// second time it is asked for, the way a painter thread's picture arrives a
// little later. The lead replaces this with the decal layer at the merge.
// And the flag atlas (every flag's picture in one texture), a 1 × 1 white
// texture until the painted atlas lands.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-texture/texture.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::car_seams {

inline std::map<std::uint64_t, int>& decal_polls() {
    static std::map<std::uint64_t, int> polls;
    return polls;
}

inline std::uint64_t decal_key_of(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

inline std::uint64_t start_decal_layer(const std::vector<game::wire::style::CarDecal>& decals,
                                       const std::string& name, std::optional<std::uint32_t> number,
                                       const std::string& flag) {
    const std::uint64_t key = decal_key_of(fmt::format(
        "{}\xff{}\xff{}\xff{}", decals.size(), name, number ? static_cast<long long>(*number) : -1LL, flag));
    decal_polls().try_emplace(key, 0);
    return key;
}

inline std::uint64_t start_tyre_brand(std::uint16_t logo) {
    const std::uint64_t key = decal_key_of(fmt::format("tyre brand\xff{}", logo));
    decal_polls().try_emplace(key, 0);
    return key;
}

inline std::optional<kelvane_texture::texture_resource::TextureResource> painted_decal_layer(
    std::uint64_t key) {
    int& polls = decal_polls()[key];
    if (++polls < 2) return std::nullopt;
    auto texture = kelvane_texture::Texture::from_bytes(
        kelvane_texture::TextureKind(kelvane_texture::texture_kind::Rectangle{1, 1}),
        kelvane_texture::TexturePixelKind::RGBA8, {0xFF, 0xFF, 0xFF, 0xFF});
    if (!texture) common::panic("a one pixel white texture is four bytes");
    return kelvane_texture::texture_resource::TextureResource::new_embedded(
        std::make_unique<kelvane_texture::Texture>(std::move(*texture)));
}

// The shared flag atlas, made once on first use.
inline const kelvane_texture::texture_resource::TextureResource& large_texture() {
    static const kelvane_texture::texture_resource::TextureResource atlas = [] {
        auto texture = kelvane_texture::Texture::from_bytes(
            kelvane_texture::TextureKind(kelvane_texture::texture_kind::Rectangle{1, 1}),
            kelvane_texture::TexturePixelKind::RGBA8, {0xFF, 0xFF, 0xFF, 0xFF});
        if (!texture) common::panic("a one pixel white texture is four bytes");
        return kelvane_texture::texture_resource::TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(std::move(*texture)));
    }();
    return atlas;
}

}  // namespace client::car_seams
