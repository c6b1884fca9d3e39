#pragma once
// The word every lit bumper shows, "BUMPER", drawn once per track build in
// the display face Black Ops One into a picture 11 pixels high: one picture
// pixel is one LED. Each pixel is (coverage, 0, 0, 255), row 0 the top; the
// texture samples nearest, so each pixel stays a sharp square. The LED walls
// also take the picture's width W to fit copies of the word along a wall.
// Main thread; a missing or broken font file stops the program.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "client/paint/glyphs.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::effects::bumpers {

inline constexpr std::string_view word = "BUMPER";
inline constexpr std::string_view lettering_font =
    "data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf";
inline constexpr std::uint32_t lettering_rows = 11;

struct Lettering {
    kelvane_texture::texture_resource::TextureResource texture;
    std::uint32_t width = 0;  // W, pixels
};

// The largest size on a 0.25 px grid, from 11 down to 4 at the least, whose
// next step up would make the capital B 12 pixels tall or taller;
// `cap_height` gives the B's bitmap height at a size.
float pixel_size(const std::function<std::uint32_t(float)>& cap_height);

// The size the word is drawn at in `face`.
float lettering_px(const paint::GlyphFace& face);

// The word's grey picture, `lettering_rows` × width bytes, and its width:
// the glyphs side by side with one empty column between them, standing on
// the bottom edge; whatever reaches above the top row or below the
// baseline is cut off.
struct WordPicture {
    std::vector<std::uint8_t> grey;
    std::uint32_t width = 0;
};
WordPicture word_picture(const std::vector<paint::Glyph>& glyphs);

// The picture as (coverage, 0, 0, 255) pixels.
std::vector<std::uint8_t> led_pixels(const WordPicture& picture);

// The lettering from the font file at `lettering_font`.
Lettering words();
// The same from a font's bytes; `path` names it in the messages.
Lettering words_from(std::vector<std::uint8_t> font, std::string_view path);

}  // namespace client::effects::bumpers
