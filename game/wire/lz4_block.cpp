#include "game/wire/lz4_block.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

namespace game::wire {

namespace {

struct Cursor {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;

    std::size_t left() const { return in.size() - at; }
};

// A length nibble of 15 continues in the bytes after it: each adds its value,
// and a byte of 255 says another follows.
std::optional<std::size_t> extended_length(Cursor& c, std::size_t nibble) {
    std::size_t length = nibble;
    if (nibble != 15) return length;
    while (true) {
        if (c.left() == 0) return std::nullopt;
        const std::uint8_t more = c.in[c.at++];
        length += more;  // at most 255 per block byte: cannot overflow
        if (more != 255) return length;
    }
}

// Output into a span of fixed size.
struct SpanOut {
    std::span<std::uint8_t> bytes;
    std::size_t written = 0;

    std::size_t size() const { return written; }
    // Room for n more bytes, whose first byte is returned.
    std::uint8_t* grow(std::size_t n) {
        std::uint8_t* at = bytes.data() + written;
        written += n;
        return at;
    }
    std::uint8_t* data() { return bytes.data(); }
};

// Output into a vector that grows as bytes are decoded.
struct VectorOut {
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    std::uint8_t* grow(std::size_t n) {
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        return bytes.data() + at;
    }
    std::uint8_t* data() { return bytes.data(); }
};

template <class Out>
common::Result<void> decode_into(std::span<const std::uint8_t> block, Out& out, std::size_t capacity) {
    Cursor c{block};
    while (true) {
        if (c.left() == 0) return common::fail("the LZ4 block ends before its last literals");
        const std::uint8_t token = c.in[c.at++];

        const auto literals = extended_length(c, token >> 4);
        if (!literals) return common::fail("the LZ4 block ends inside a literal length");
        if (*literals > c.left()) {
            return common::fail(fmt::format(
                "an LZ4 literal run of {} bytes at block byte {} runs past the block", *literals, c.at));
        }
        if (*literals > capacity - out.size()) {
            return common::fail(
                fmt::format("the LZ4 block decodes to more than the {} bytes it was given", capacity));
        }
        std::uint8_t* literal_at = out.grow(*literals);
        for (std::size_t i = 0; i < *literals; ++i) literal_at[i] = c.in[c.at + i];
        c.at += *literals;

        // The last sequence is literals alone: the block ends right after them.
        if (c.left() == 0) return {};

        if (c.left() < 2) return common::fail("the LZ4 block ends inside a match offset");
        const std::size_t offset = std::size_t{c.in[c.at]} | (std::size_t{c.in[c.at + 1]} << 8);
        c.at += 2;
        if (offset == 0) return common::fail("an LZ4 match has offset 0");
        const std::size_t written = out.size();
        if (offset > written) {
            return common::fail(fmt::format(
                "an LZ4 match at output byte {} reaches back {} bytes, before the start of the output",
                written, offset));
        }

        const auto match = extended_length(c, token & 0x0F);
        if (!match) return common::fail("the LZ4 block ends inside a match length");
        const std::size_t length = *match + 4;
        if (length > capacity - written) {
            return common::fail(
                fmt::format("the LZ4 block decodes to more than the {} bytes it was given", capacity));
        }
        out.grow(length);
        // Byte by byte: a match may overlap the bytes it is writing.
        std::uint8_t* bytes = out.data();
        for (std::size_t i = 0; i < length; ++i) bytes[written + i] = bytes[written - offset + i];
    }
}

}  // namespace

common::Result<std::size_t> decode_lz4_block(std::span<const std::uint8_t> block,
                                             std::span<std::uint8_t> out) {
    SpanOut sink{out};
    const auto decoded = decode_into(block, sink, out.size());
    if (!decoded) return std::unexpected(decoded.error());
    return sink.written;
}

common::Result<std::vector<std::uint8_t>> decode_lz4_block(std::span<const std::uint8_t> block,
                                                           std::size_t capacity) {
    VectorOut sink;
    const auto decoded = decode_into(block, sink, capacity);
    if (!decoded) return std::unexpected(decoded.error());
    return std::move(sink.bytes);
}

}  // namespace game::wire
