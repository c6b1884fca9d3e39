#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding
// to whole groups of four characters, no line breaks. Decoding is strict: it
// accepts only what encoding gives, so every text has one meaning.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane_core::base64 {

// Why a text is not canonical base64.
struct DecodeError {
    enum class Kind {
        InvalidLength,      // not a whole number of four-character groups
        InvalidByte,        // a character outside the alphabet, or "=" inside the text
        InvalidPadding,     // "=" where no padding may stand, or too much of it
        InvalidLastSymbol,  // the last character leaves bits that are not zero
    };
    Kind kind = Kind::InvalidLength;
    std::size_t offset = 0;  // of the offending character; the length for InvalidLength
    std::uint8_t byte = 0;   // the offending character

    // InvalidLength(7), InvalidByte(2, '='), InvalidLastSymbol(5, 'x').
    std::string debug() const;
    // What is wrong in words, as the rest of a sentence about the text: "is
    // cut short: its length, 7, is not a whole number of four-character
    // groups".
    std::string words() const;
    bool operator==(const DecodeError&) const = default;
};

// The encoded length of `size` bytes.
constexpr std::size_t encoded_length(std::size_t size) {
    return (size + 2) / 3 * 4;
}

std::string encode(std::span<const std::uint8_t> bytes);
// Appends the encoded text to `out`.
void encode_to(std::string& out, std::span<const std::uint8_t> bytes);

std::expected<std::vector<std::uint8_t>, DecodeError> decode(std::string_view text);

}  // namespace kelvane_core::base64
