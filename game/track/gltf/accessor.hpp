#pragma once
// Reading an accessor's elements out of the binary chunk: dense (strided or
// packed), sparse, or sparse over zeros, with byte and short components
// widened or normalised as glTF defines. Every byte range is checked again
// against the chunk actually given, and a float that is not finite is refused:
// these numbers come from a file that anyone can hand over.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "game/track/gltf/document.hpp"

namespace game::track::gltf {

// `bin` is the container's binary chunk; empty when the file has none.

// Every component of every element as a single-precision number, element
// after element (a matrix column by column).
common::Result<std::vector<float>> read_floats(const Document& doc, std::span<const std::uint8_t> bin,
                                               std::uint32_t accessor);

// A VEC3 accessor as triples.
common::Result<std::vector<std::array<float, 3>>> read_vec3(const Document& doc,
                                                            std::span<const std::uint8_t> bin,
                                                            std::uint32_t accessor);

// A SCALAR accessor of unsigned 8-, 16- or 32-bit integers, each widened to 32 bits.
common::Result<std::vector<std::uint32_t>> read_indices(const Document& doc,
                                                        std::span<const std::uint8_t> bin,
                                                        std::uint32_t accessor);

}  // namespace game::track::gltf
