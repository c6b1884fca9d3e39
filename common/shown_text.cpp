#include "common/shown_text.hpp"

#include <algorithm>

namespace common {

namespace {

// A control character (a line break, a tab, an escape, the C1 set) or a
// line or paragraph separator would move or split the line it stands in.
bool moves_the_line(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

ShownText ShownText::cut(std::string_view outside, std::size_t chars) {
    const std::size_t letters = std::min(chars, SHOWN_TEXT_CHARS);
    if (letters == 0) return {};
    std::string out;
    std::size_t kept = 0;  // the size of `out` after the first `letters` − 1 characters
    std::size_t at = 0;
    for (std::size_t count = 0; at < outside.size() && count < letters; ++count) {
        if (count == letters - 1) kept = out.size();
        const DecodedChar c = decode_utf8_lossy(outside.substr(at));
        if (moves_the_line(c.scalar)) {
            // A space keeps the words apart.
            out += ' ';
        } else if (c.scalar == replacement_character) {
            append_utf8(out, replacement_character);
        } else {
            out.append(outside.substr(at, c.length));
        }
        at += c.length;
    }
    if (at == outside.size()) return ShownText(std::move(out));
    out.resize(kept);
    out += "\u2026";
    return ShownText(std::move(out));
}

}  // namespace common
