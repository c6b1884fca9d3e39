#pragma once
// A strict decoder of one raw LZ4 block (no frame, no size field, no
// checksum). It refuses everything a correct compressor never writes that
// would otherwise be read past or written past: a literal run or match that
// runs beyond the block, output beyond the capacity, and a match offset of 0
// or one that reaches before the start of the output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace game::wire {

// Decodes `block` into `out` and returns the number of bytes written, which
// may be fewer than out.size().
common::Result<std::size_t> decode_lz4_block(std::span<const std::uint8_t> block,
                                             std::span<std::uint8_t> out);

// Decodes `block` into a buffer that grows with the bytes really decoded, up
// to `capacity`: a size claimed by outside bytes costs nothing until the block
// delivers it.
common::Result<std::vector<std::uint8_t>> decode_lz4_block(std::span<const std::uint8_t> block,
                                                           std::size_t capacity);

// The most bytes any LZ4 block of `block_size` bytes can decode to. Each match
// costs at least three block bytes (token and offset) for up to 19 output
// bytes, and each further length byte adds at most 255; literals give one
// output byte per block byte. So no block expands more than 255-fold.
constexpr std::uint64_t lz4_max_decoded_size(std::uint64_t block_size) {
    return block_size * 255;
}

}  // namespace game::wire
