#include "kelvane-core/base64/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace kelvane_core::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_a_digit = 0xFF;

constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_a_digit);
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}();

std::string shown_byte(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\'' && byte != '\\') return fmt::format("'{}'", char(byte));
    return fmt::format("0x{:02X}", byte);
}

}  // namespace

std::string DecodeError::debug() const {
    switch (kind) {
        case Kind::InvalidLength:
            return fmt::format("InvalidLength({})", offset);
        case Kind::InvalidByte:
            return fmt::format("InvalidByte({}, {})", offset, shown_byte(byte));
        case Kind::InvalidPadding:
            return fmt::format("InvalidPadding({})", offset);
        case Kind::InvalidLastSymbol:
            return fmt::format("InvalidLastSymbol({}, {})", offset, shown_byte(byte));
    }
    return "InvalidLength";
}

std::string DecodeError::words() const {
    switch (kind) {
        case Kind::InvalidLength:
            return fmt::format("is cut short: its length, {}, is not a whole number of four-character groups",
                               offset);
        case Kind::InvalidByte:
            return fmt::format("holds {} at character {}, which is no base64 character", shown_byte(byte),
                               offset);
        case Kind::InvalidPadding:
            return fmt::format("has padding where none may stand, at character {}", offset);
        case Kind::InvalidLastSymbol:
            return fmt::format("ends in {} at character {}, which leaves bits over", shown_byte(byte),
                               offset);
    }
    return "is no base64";
}

void encode_to(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    out.resize(start + encoded_length(bytes.size()));
    char* at = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        *at++ = alphabet[group >> 18];
        *at++ = alphabet[(group >> 12) & 63];
        *at++ = alphabet[(group >> 6) & 63];
        *at++ = alphabet[group & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        const std::uint32_t group =
            std::uint32_t{bytes[i]} << 16 | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        *at++ = alphabet[group >> 18];
        *at++ = alphabet[(group >> 12) & 63];
        *at++ = left == 2 ? alphabet[(group >> 6) & 63] : '=';
        *at++ = '=';
    }
}

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    encode_to(out, bytes);
    return out;
}

std::expected<std::vector<std::uint8_t>, DecodeError> decode(std::string_view text) {
    using Kind = DecodeError::Kind;
    if (text.size() % 4 != 0) return std::unexpected(DecodeError{Kind::InvalidLength, text.size(), 0});
    // Padding: at most two "=" and only at the very end.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t digits = text.size() - padding;
    std::vector<std::uint8_t> out;
    out.reserve(digits * 3 / 4);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const std::uint8_t value = digit_values[c];
        if (value == not_a_digit) {
            const Kind kind = c == '=' ? Kind::InvalidPadding : Kind::InvalidByte;
            return std::unexpected(DecodeError{kind, i, c});
        }
        group = group << 6 | value;
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    if (padding > 0) {
        // The last group holds 3 (one "=") or 2 (two) digits; the low bits
        // that fill no whole byte must be zero.
        const std::size_t last = digits - 1;
        const auto c = static_cast<std::uint8_t>(text[last]);
        const std::uint32_t spare = padding == 1 ? 3 : 15;
        if ((digit_values[c] & spare) != 0)
            return std::unexpected(DecodeError{Kind::InvalidLastSymbol, last, c});
        if (padding == 1) {
            out.push_back(static_cast<std::uint8_t>(group >> 10));
            out.push_back(static_cast<std::uint8_t>(group >> 2));
        } else {
            out.push_back(static_cast<std::uint8_t>(group >> 4));
        }
    }
    return out;
}

}  // namespace kelvane_core::base64
