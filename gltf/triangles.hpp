#pragma once
// How a primitive's indices make triangles, by its mode. Every reader of a
// glTF file counts them by this one rule: the map reader (which refuses a map
// the drawing would refuse) and the engine's model import (which draws the
// triangles), so a file one of them takes, the other does not turn down.

#include <cstdint>
#include <optional>
#include <string_view>

#include "gltf/document.hpp"

namespace gltf {

// The primitive modes that make triangles; 0 to 3 are points and lines.
inline constexpr std::uint8_t mode_triangles = 4;
inline constexpr std::uint8_t mode_triangle_strip = 5;
inline constexpr std::uint8_t mode_triangle_fan = 6;

// "points", "lines", "line loop", "line strip", "triangle list",
// "triangle strip", "triangle fan".
std::string_view mode_name(std::uint8_t mode);

// The number of indices a primitive draws: its index accessor's count, else
// its POSITION accessor's (the vertices in order). Nothing when it has
// neither, or names an accessor the document lacks.
std::optional<std::uint64_t> index_count(const Document& doc, const Primitive& primitive);

// Whether `n` indices make triangles in `mode`: a list takes a positive
// multiple of three, a strip or a fan at least three. Points and lines make
// no triangles, and any count fits them.
bool index_count_fits(std::uint8_t mode, std::uint64_t n);

}  // namespace gltf
