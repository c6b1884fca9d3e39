#include "game/wire/datagram.hpp"

#include <limits>

#include <fmt/format.h>
#include <lz4.h>

#include "game/wire/lz4_block.hpp"

namespace game::wire {

namespace {
constexpr std::size_t prefix_size = 4;
}

common::Result<std::vector<std::uint8_t>> frame_message(std::span<const std::uint8_t> encoded) {
    if (encoded.size() > std::numeric_limits<std::uint32_t>::max()) {
        return common::fail(
            fmt::format("a message of {} bytes is too long for a datagram's size prefix", encoded.size()));
    }
    if (encoded.size() > LZ4_MAX_INPUT_SIZE) {
        return common::fail(
            fmt::format("a message of {} bytes is too long for one LZ4 block", encoded.size()));
    }
    const int source_size = static_cast<int>(encoded.size());
    const int bound = LZ4_compressBound(source_size);
    std::vector<std::uint8_t> datagram(prefix_size + static_cast<std::size_t>(bound));
    const auto length = static_cast<std::uint32_t>(encoded.size());
    for (std::size_t i = 0; i < prefix_size; ++i) datagram[i] = static_cast<std::uint8_t>(length >> (8 * i));
    const int compressed =
        LZ4_compress_default(reinterpret_cast<const char*>(encoded.data()),
                             reinterpret_cast<char*>(datagram.data() + prefix_size), source_size, bound);
    if (compressed <= 0) {
        return common::fail(fmt::format("LZ4 could not compress a message of {} bytes", encoded.size()));
    }
    datagram.resize(prefix_size + static_cast<std::size_t>(compressed));
    return datagram;
}

common::Result<std::vector<std::uint8_t>> unframe_message(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < prefix_size) {
        return common::fail(
            fmt::format("a datagram of {} bytes is shorter than its size prefix", datagram.size()));
    }
    if (datagram.size() == prefix_size) return common::fail("a datagram holds a size prefix and no message");

    std::uint32_t length = 0;
    for (std::size_t i = 0; i < prefix_size; ++i) length |= std::uint32_t{datagram[i]} << (8 * i);
    const auto block = datagram.subspan(prefix_size);
    if (length > lz4_max_decoded_size(block.size())) {
        return common::fail(fmt::format(
            "a datagram states a message of {} bytes, more than its {}-byte LZ4 block can decode to", length,
            block.size()));
    }

    if (length > max_message_size) {
        return common::fail(
            fmt::format("a datagram states a message of {} bytes, more than the {} a message may take",
                        length, max_message_size));
    }
    return decode_lz4_block(block, length);
}

}  // namespace game::wire
