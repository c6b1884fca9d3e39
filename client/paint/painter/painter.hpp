#pragma once
// The painted pictures of cars: every distinct decal look and every tyre
// brand is painted once, off the main thread, into a texture that cars with
// that look share. Building a car asks for its pictures and gets a key at
// once; its per-frame update polls the key without waiting and binds the
// texture once it is there.
//
//   std::uint64_t key = start_decal_layer(decals, "ANN", 7, "DE");   // build
//   if (auto texture = painted_decal_layer(key)) bind(*texture);     // each frame
//
// At most two "decal painter" threads run at a time; further pictures wait
// in the order they were asked for. The registry keeps eight pictures and
// evicts the oldest one that every car that asked for it has been handed.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/paint/decals/picture.hpp"
#include "game/wire/style/car_decal.hpp"
#include "kelvane-texture/texture.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::paint::painter {

using TextureResource = kelvane_texture::texture_resource::TextureResource;
using Job = std::function<kelvane_texture::Texture()>;

// The keys of the two kinds of picture: SipHash-1-3 (zero keys) of the
// painter's inputs.
std::uint64_t decal_layer_key(std::span<const game::wire::style::CarDecal> decals, std::string_view name,
                              std::optional<std::uint32_t> number, std::string_view flag);
std::uint64_t tyre_brand_key(std::uint16_t logo);

// Asks for a car's decal layer (only with decals); the key of its picture.
std::uint64_t start_decal_layer(const std::vector<game::wire::style::CarDecal>& decals,
                                const std::string& name, std::optional<std::uint32_t> number,
                                const std::string& flag);
// Asks for a tyre brand's lettering (a logo of a tyre maker, below 128).
std::uint64_t start_tyre_brand(std::uint16_t logo);
// The picture for a key once it is painted; none while it is still being
// painted or when no picture has the key. Never waits.
std::optional<TextureResource> painted_decal_layer(std::uint64_t key);

// Asks for a picture painted by `job` under `key`: a key already known is
// asked for again, otherwise the job is queued for a painter. `evict` lets
// a full registry drop its oldest handed picture. The seam the two starters
// above share; tests paint with their own jobs.
void start_picture(std::uint64_t key, Job job, bool evict);

// The painters' jobs.
kelvane_texture::Texture paint_decal_layer(const std::vector<game::wire::style::CarDecal>& decals,
                                           const std::string& name, std::optional<std::uint32_t> number,
                                           const std::string& flag);
kelvane_texture::Texture paint_tyre_brand(std::uint16_t logo);

// The tyre lettering's pixels: dark ink turned light grey, alpha kept; a
// blank or shape picture gives one transparent pixel. (width, height, rgba)
struct Lettering {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};
Lettering tyre_lettering(std::uint16_t logo);
Lettering lettering_of(const decals::Picture& picture);

// A PNG held in memory as an engine texture with the default import options;
// `name` names the picture in the messages that stop the program.
kelvane_texture::Texture car_picture(std::span<const std::uint8_t> png, std::string_view name);
// An RGBA picture as PNG bytes.
std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

// For tests: the registry's entries, oldest first, and how many painter
// threads are running now.
std::vector<std::uint64_t> registry_keys();
std::size_t running_painters();
// For tests: drops every entry (painters at work still finish).
void forget_pictures();

}  // namespace client::paint::painter
