#pragma once
// The framing of one encoded message per datagram: the message's byte length
// as a u32 little-endian prefix, then the message compressed as one raw LZ4
// block.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace game::wire {

// The largest datagram a receiver reads.
inline constexpr std::size_t max_datagram_size = 65535;

// Frames an encoded message. Fails only for a message too long for the
// prefix (or for one LZ4 block).
common::Result<std::vector<std::uint8_t>> frame_message(std::span<const std::uint8_t> encoded);

// Undoes the framing. The prefix is refused when it states more than the
// block could possibly decode to; a block that decodes to fewer bytes than
// the prefix states gives the shorter message.
common::Result<std::vector<std::uint8_t>> unframe_message(std::span<const std::uint8_t> datagram);

}  // namespace game::wire
