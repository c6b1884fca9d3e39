#pragma once
// A cursor over bytes already in memory for the readers of both file forms:
// it hands out exactly the asked number of bytes or fails with Io at the end
// of the data, so no length read from a file is trusted beyond the bytes that
// are there.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <type_traits>

#include "kelvane-core/visitor/error.hpp"

namespace kelvane_core::visitor {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return at_; }
    std::size_t remaining() const { return bytes_.size() - at_; }
    bool at_end() const { return at_ == bytes_.size(); }

    std::expected<std::span<const std::uint8_t>, VisitError> take(std::size_t count) {
        if (count > remaining()) return std::unexpected(end_of_data(count));
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }

    // A little-endian integer or IEEE float of T's width.
    template <class T>
    requires std::is_arithmetic_v<T> std::expected<T, VisitError> read() {
        if (sizeof(T) > remaining()) [[unlikely]]
            return std::unexpected(end_of_data(sizeof(T)));
        using Bits = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        Bits bits;
        std::memcpy(&bits, bytes_.data() + at_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
        at_ += sizeof(T);
        return std::bit_cast<T>(bits);
    }

private:
    VisitError end_of_data(std::size_t needed) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace kelvane_core::visitor
