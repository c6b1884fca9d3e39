#pragma once
// Painting a car's decal layer: one picture per decal from its source
// (framed lettering and frames, the flag, logos, shapes), every decal placed
// and walked over the body, composited in list order into the 1024 × 1024
// layer, and the painted colours bled four texels around the body's texture
// islands so filtering at their edges finds paint, not black.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/paint/decals/body_map.hpp"
#include "client/paint/decals/framed.hpp"
#include "client/paint/decals/picture.hpp"
#include "client/paint/decals/projection.hpp"
#include "game/wire/style/car_decal.hpp"

namespace client::paint::decals {

// The pictures gathered for one painting.
struct Pictures {
    std::vector<std::pair<std::uint16_t, std::shared_ptr<const Picture>>> logos;
    std::vector<std::pair<FramedStyle, Picture>> framed;
    Picture flag;

    const Picture& of(const DecalSource& source) const;
};

// A decal's framed style, when its picture is made by the framed bake.
std::optional<FramedStyle> framed_style_of(const game::wire::style::CarDecal& decal);

// Lays the projected decals into the layer in order and converts it to
// straight RGBA bytes (zero where nothing was painted). Bands of rows are
// painted on the pool; the bytes are the same on any number of threads.
std::vector<std::uint8_t> composite(std::span<const Placed> decals,
                                    std::span<const std::vector<Reached>> reached, const Pictures& pictures,
                                    std::size_t texels);
// Four rings of the lit texels' average colour around the lit texels; rows
// on the pool, the same bytes on any number of threads.
void bleed(const BodyMap& body, std::vector<std::uint8_t>& layer);

// The layer of a decal list; none for an empty list.
std::optional<std::vector<std::uint8_t>> bake(const BodyMap& body,
                                              std::span<const game::wire::style::CarDecal> decals,
                                              const std::string& name, std::optional<std::uint32_t> number,
                                              const std::string& flag);

}  // namespace client::paint::decals
