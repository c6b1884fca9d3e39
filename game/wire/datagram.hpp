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

// The longest encoded message a receiver takes. The largest a correct peer
// sends are a few kilobytes: a connect or a changed look with a car style of
// 200 decals (about 4.5 KB), a room's state or standings of 40 drivers, a
// board of records. A datagram of 65,535 bytes could otherwise claim nearly
// 16.7 MB; this leaves a correct message more than a hundred times its room.
inline constexpr std::size_t max_message_size = std::size_t{1} << 20;

// Frames an encoded message. Fails only for a message too long for the
// prefix (or for one LZ4 block).
common::Result<std::vector<std::uint8_t>> frame_message(std::span<const std::uint8_t> encoded);

// Undoes the framing. The prefix is refused when it states more than the
// block could possibly decode to or more than `max_message_size`; a block
// that decodes to fewer bytes than the prefix states gives the shorter
// message. Memory grows with the bytes really decoded, not with the prefix.
common::Result<std::vector<std::uint8_t>> unframe_message(std::span<const std::uint8_t> datagram);

}  // namespace game::wire
