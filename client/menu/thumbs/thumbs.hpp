#pragma once
// The thumbs row of the menus ("Rate this track" and a thumb up and a thumb
// down) and its pictures. A thumb travels inside menu text as one
// private-use character written twice, over whose two cells the HUD draws
// the thumb from the thumbs texture, which the program draws itself once.
//
//   common::OwnText row = client::menu::thumbs::rate_row(game::wire::likes::Vote::Up, std::nullopt);
//   const auto& atlas = client::menu::thumbs::texture();  // 288 × 72, four 64 × 64 thumbs

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/own_text.hpp"

#include "game/wire/likes/vote.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::menu::thumbs {

// The two characters of a thumb: U+E000 + (2 when down) + (1 when not lit), twice.
common::OwnText text(bool down, bool lit);

// "Rate this track" padded to 18, the up cell, two spaces, the down cell;
// a cell is the thumb between two marks, "[" and "]" when the cursor is on
// it, spaces otherwise; the voted thumb is lit.
common::OwnText rate_row(std::optional<game::wire::likes::Vote> vote,
                     std::optional<game::wire::likes::Vote> cursor);

inline constexpr std::uint32_t WIDTH = 288;
inline constexpr std::uint32_t HEIGHT = 72;
// The thumbs' pixels, RGBA rows from the top: cell k (up lit, up, down lit,
// down) at (72 k + 4, 4), 64 × 64; transparent black around them.
std::vector<std::uint8_t> pixels();

// The shared texture of those pixels, drawn on the first call from any
// thread, linear minification.
const kelvane_texture::texture_resource::TextureResource& texture();

}  // namespace client::menu::thumbs
