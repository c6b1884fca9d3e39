#pragma once
// UTF-8 for every layer: the one strict check (shortest forms only, no
// surrogate halves, nothing above U+10FFFF) and the one lossy decoder, which
// shows each maximal run of bytes that cannot begin a valid character as the
// replacement character U+FFFD (the Unicode recommendation: "\xE2\x82A" is
// one U+FFFD and an "A", "\xC0\xAF" is two U+FFFD).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

inline constexpr char32_t replacement_character = U'\uFFFD';

// True when the bytes are well-formed UTF-8.
bool is_utf8(std::string_view text);
bool is_utf8(std::span<const std::uint8_t> bytes);

// The byte length of the well-formed character that opens `text`, or 0 when
// the text is empty or does not open with one.
std::size_t utf8_sequence_length(std::string_view text);

// One character of lossily decoded text.
struct DecodedChar {
    char32_t scalar = 0;     // U+FFFD for an ill-formed run
    std::size_t length = 0;  // bytes consumed, at least 1
};

// Decodes the character at the start of a non-empty text: a well-formed
// character, or U+FFFD for the longest prefix of one that breaks off (at least
// one byte), so that decoding the whole text always advances.
DecodedChar decode_utf8_lossy(std::string_view text);

// The text with every ill-formed run shown as U+FFFD; well-formed text comes
// back unchanged.
std::string lossy_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t scalar);

// The number of scalar values of UTF-8 text (continuation bytes not counted).
std::size_t char_count(std::string_view text);

// The first n scalar values of the text (all of it when shorter).
std::string first_chars(std::string_view text, std::size_t n);

// Text from outside (a server's reason, name, note or notice, a chat line,
// a site's reply) as a menu or the HUD shows it: at most this many
// characters, a longer one cut with an ellipsis, so that no sender sets the
// size of what the player reads.
inline constexpr std::size_t SHOWN_TEXT_CHARS = 200;

// The text itself when it has at most n characters, else its first n - 1
// and an ellipsis.
std::string truncate(std::string_view text, std::size_t n);

}  // namespace common
