#pragma once
// Framed decal pictures: the driver's name and number lettered in a decal
// font, and flags, logos and shapes drawn inside one of the frames (an
// outline, a drop shadow, a roundel disc or a rounded box). Each distinct
// style becomes one pixel picture, baked in parallel on the shared pool.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/paint/decals/picture.hpp"
#include "client/paint/glyphs.hpp"
#include "game/wire/style/car_decal.hpp"

namespace client::paint::decals {

enum class FramedSource : std::uint8_t { Name, Number, Flag, Logo, Shape };

struct FramedStyle {
    FramedSource source = FramedSource::Shape;
    std::uint8_t font = 0;
    std::uint16_t logo = 0;
    std::uint32_t shape = 0;
    std::uint8_t frame = 0;
    std::uint8_t frame_size_percent = 100;
    game::wire::style::Color color;
    game::wire::style::Color accent;

    friend bool operator==(const FramedStyle&, const FramedStyle&) = default;
};

// What the car shows in its lettering and flags.
struct CarFacts {
    std::string name;
    std::optional<std::uint32_t> number;
    std::string flag;
};

// Fonts and logos looked up before the bake, by the painter's own thread, so
// the pool's workers never wait on a download: (index, value or none).
struct Sources {
    std::vector<std::pair<std::uint8_t, std::shared_ptr<const GlyphFace>>> fonts;
    std::vector<std::pair<std::uint16_t, std::shared_ptr<const Picture>>> logos;

    std::shared_ptr<const GlyphFace> font(std::uint8_t index) const;
    std::shared_ptr<const Picture> logo(std::uint16_t index) const;
};

// The text in the face at 96 px/em, no kerning, in one colour; blank when no
// glyph shows.
Picture letters(std::string_view text, const GlyphFace& face, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue);

// The shape's outline drawn into a 512-wide picture (a stripe 512 × 64).
Pixels rasterise_shape(std::uint32_t shape, game::wire::style::Rgb colour);

// The sizes a frame is drawn with around a w × h picture.
struct FrameSizes {
    float outline = 0, padding = 0, shadow = 0, half_diagonal = 0, radius = 0, ring = 0;
    float left = 2, right = 2, top = 2, bottom = 2;
};
FrameSizes frame_sizes(float w, float h, std::uint8_t frame, std::uint8_t frame_size_percent);

// A source picture inside the frame: "plain" (0) to "box" (4).
Pixels draw_frame(const Pixels& picture, std::uint8_t frame, std::uint8_t frame_size_percent,
                  game::wire::style::Rgb frame_colour);

Picture bake_style(const FramedStyle& style, const CarFacts& car, const Sources& sources);
// Every style, in parallel, results in input order.
std::vector<std::pair<FramedStyle, Picture>> bake_framed(std::span<const FramedStyle> styles,
                                                         const CarFacts& car, const Sources& sources);

}  // namespace client::paint::decals
