#pragma once
// Where a line's pictures come from: the cell of the flag atlas or of the
// thumbs texture that shows a picture, as a UV rectangle of that texture.
// The flag atlas has 16 cells of 72 × 56 a row and a picture's UV keeps
// 4 pixels inside its cell, so that filtering never reaches a neighbour;
// the thumbs texture holds its four 64 × 64 thumbs at x = 4 + 72 k, y = 4.
//
//   const client::hud::PictureCell cell = client::hud::cell_of(pic);
//   kelvane_ui::UiRect uv = client::hud::uv_of(cell);

#include "client/hud/hud.hpp"
#include "kelvane-ui/draw/rect.hpp"

namespace client::hud {

PictureCell cell_of(const paint::flags::Pic& pic);
kelvane_ui::UiRect uv_of(const PictureCell& cell);

}  // namespace client::hud
