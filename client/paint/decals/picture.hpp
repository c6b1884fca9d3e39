#pragma once
// What a decal source yields: raster pixels, a shape drawn straight from its
// outline, or nothing to paint.

#include <cstdint>
#include <variant>
#include <vector>

namespace client::paint::decals {

// RGBA, four bytes a pixel, rows from the top, exactly width × height × 4 bytes.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    friend bool operator==(const Pixels&, const Pixels&) = default;
};

// A decal shape of the style's shape list, by index.
struct Shape {
    std::uint8_t index = 0;

    friend bool operator==(const Shape&, const Shape&) = default;
};

// A logo that could not be fetched, an unknown flag, lettering without a glyph.
struct Blank {
    friend bool operator==(const Blank&, const Blank&) = default;
};

using Picture = std::variant<Blank, Pixels, Shape>;

}  // namespace client::paint::decals
