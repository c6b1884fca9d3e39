#pragma once
// The files the painted pictures carry inside the program, so that no file
// is read at run time: the two flag atlases (tools/flags/build_flags.py
// makes them) and the stock decal font.

#include <cstdint>
#include <span>

namespace client::paint::built_in {

// data/flags/flags.png: the small atlas, 1152 × 784 RGB.
std::span<const std::uint8_t> flags_png();
// data/flags/flags_large.png: the large atlas, 4224 × 2800 RGBA.
std::span<const std::uint8_t> flags_large_png();
// data/fonts/DejaVuSansMono-Bold.ttf.
std::span<const std::uint8_t> stock_font_ttf();

}  // namespace client::paint::built_in
