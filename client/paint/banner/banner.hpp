#pragma once
// The headline banners' lettering ("3", "2", "1", "GO", the medals, the world
// record): slanted letters with a two-part gradient fill, a thin rim, a dark
// outline and a soft drop shadow, painted at three times the final size
// from an exact distance field and box-filtered down; beside them a
// chequered flag and an underline bar leaning the same way. A pure
// function of its arguments, so the HUD paints its known headlines on the
// worker pool at once, sharing one face.
//
//   client::paint::banner::Art art =
//       client::paint::banner::paint("GO", client::paint::banner::Tint::Go, face, 72.0f);
//   // art.main is drawn at origin + art.main_offset, art.flag at origin + art.flag_offset, ...

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/paint/glyphs.hpp"

namespace client::paint::banner {

// The lean of the lettering (tan 8°) and of the sweep band (tan 28°).
inline constexpr float TAN_8 = 0.14054084f;
inline constexpr float TAN_28 = 0.53170943f;

enum class Tint : std::uint8_t { Go = 0, Author = 1, Gold = 2, Silver = 3, Bronze = 4, Record = 5 };

using Rgb = std::array<std::uint8_t, 3>;
struct Colours {
    Rgb top, upper, lower, bottom, rim;
};
const Colours& colours_of(Tint tint);

// One RGBA picture, straight alpha, rows from the top.
struct Layer {
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;

    // A width × height layer of one colour.
    static Layer filled(std::size_t width, std::size_t height, std::array<std::uint8_t, 4> rgba);
    std::uint8_t* at(std::size_t x, std::size_t y) { return &pixels[(y * width + x) * 4]; }
    const std::uint8_t* at(std::size_t x, std::size_t y) const { return &pixels[(y * width + x) * 4]; }

    // Slants the layer by k pixels a row: row y moves by −y × k, and the
    // layer widens by ceil(|height × k|). Gives the new layer and the
    // column by which row 0 moved right (ceil(max(−height × k, 0))).
    static std::pair<Layer, std::size_t> sheared(const Layer& layer, float k);
    // The 3 × 3 box reduction, alpha-weighted colour.
    static Layer shrunk(const Layer& layer);
};

struct Art {
    Layer main;                   // shadow, outline, rim and gradient fill
    Layer slanted_fill;           // the fill in white, leaned back by tan 28° (the sweep's band)
    Layer flag;                   // the chequered flag
    Layer bar;                    // the underline bar
    std::optional<Layer> planet;  // Record only: the fill with its shading in blue
    std::array<float, 2> along{};
    std::array<float, 2> down{};
    std::array<float, 2> main_offset{};  // final pixels from the headline origin
    std::array<float, 2> flag_offset{};
    std::array<float, 2> bar_offset{};
    float size = 0.0f;        // the letter height asked for
    float text_width = 0.0f;  // the text's advance width
};

// `size` is the height of a capital in final pixels (positive). A face
// whose capital H has no pixels stops the program with "the headline font
// has no capital H".
Art paint(std::string_view text, Tint tint, const GlyphFace& font, float size);

// For every pixel the squared distance, in pixels, to the nearest pixel
// whose mask value (0 or 1) equals `target`; 1e15 and more where none is.
std::vector<double> distance_squared(std::span<const std::uint8_t> mask, std::size_t width,
                                     std::size_t height, bool target);
// The lower envelope of parabolas rooted at each sample: out[q] is the least
// (q − p)² + values[p]. `sites` holds n indices, `bounds` n + 1 values.
void transform_1d(std::span<const double> values, std::span<double> out, std::span<std::size_t> sites,
                  std::span<double> bounds);

}  // namespace client::paint::banner
