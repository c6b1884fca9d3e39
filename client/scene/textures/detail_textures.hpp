#pragma once
// The tiling detail textures of the track's surfaces: one 1024² RGBA8
// texture with mips per (pattern, relief), its red channel the tone, green
// and blue the x and y slopes, alpha a cavity map or the pattern's own mask.
// Each is made at most once per process, on the worker pool, the same bytes
// for any number of threads, and shared from a process-wide cache that is
// never emptied.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/scene/textures/detail_plane.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::detail_textures {

enum class Pattern : std::uint8_t {
    Asphalt,
    Dirt,
    Ice,
    Grass,
    Cast,
    Poured,
    Planks,
    Pebbles,
    TreadPlate,
    Ripples,
    Snow,
    Mud,
    PoolTile,
};
inline constexpr std::array<Pattern, 13> all_patterns = {
    Pattern::Asphalt, Pattern::Dirt,   Pattern::Ice,     Pattern::Grass,      Pattern::Cast,
    Pattern::Poured,  Pattern::Planks, Pattern::Pebbles, Pattern::TreadPlate, Pattern::Ripples,
    Pattern::Snow,    Pattern::Mud,    Pattern::PoolTile};
// The member's name, as messages show it ("Asphalt").
std::string_view name_of(Pattern pattern);

// What one pattern makes, dropped as soon as its texture is built.
struct Set {
    std::array<Plane, 3> channels;  // shade, slope_x, slope_y
    std::optional<Plane> alpha;     // the pattern's own alpha, for a few
    Plane heights;                  // relief in tile widths
    float slope_scale = 0.001f;     // what encoded 0 and 1 stand for
};

struct DetailTexture {
    kelvane_texture::texture_resource::TextureResource texture;
    float slope_scale = 0.001f;     // decoded slope = (2e − 1) · slope_scale
    float slope_variance = 1e-12f;  // of the representable slopes at full size
    float half_lost_mip = 0.0f;     // where half of that variance is gone
    bool cavity_alpha = false;      // alpha holds a cavity map made from the heights
};
using Shared = std::shared_ptr<const DetailTexture>;

// The shared texture of (pattern, relief), made on the first request for
// that pair of values; reliefs are the same key only when their bits are
// (0.0 and −0.0 are two entries). Callable from any thread, also from a pool
// task: a caller waiting for a key being made helps make it.
Shared for_pattern(Pattern pattern, float relief);
// Whether that pair's texture is made, asked without waiting or making it.
bool made(Pattern pattern, float relief);
// Makes every listed key, in parallel, repeated keys once.
void make_all(std::span<const std::pair<Pattern, float>> keys);

// The pattern's planes, centred and with its slopes encoded.
Set make(Pattern pattern);
// One cache entry's texture made afresh, bypassing the cache; `for_pattern`
// calls it once per key. relief > 0 (not NaN) derives a cavity map in alpha
// for the patterns without an alpha of their own.
DetailTexture make_entry(Pattern pattern, float relief);

// The RGBA8 texels of three colour planes and an optional alpha plane:
// round(clamp(v, 0, 1) · 255), alpha round((1 − 0.5 · clamp(a, 0, 1)) · 255)
// or 255 without one, NaN as 0. Planes of different sides are fatal.
std::vector<std::uint8_t> texels(const std::array<Plane, 3>& channels, const Plane* alpha, Pattern label);
// Those texels as a mip-mapped, repeating texture (an embedded resource).
kelvane_texture::texture_resource::TextureResource texture(const std::array<Plane, 3>& channels,
                                                           const Plane* alpha, Pattern label);
// One channel value as a byte.
std::uint8_t channel_byte(float value);

}  // namespace client::scene::detail_textures
