#include "common/log_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace common::log {

namespace {

// The character that opens `rest` as a line shows it: as it stands, or as
// its escape when it would move or split the line or is not UTF-8.
struct Shown {
    std::size_t bytes = 0;   // taken from the text
    std::string_view as_is;  // the character itself, or empty
    char escape[12] = {};    // else its escape, "\u{2028}" at the longest
    std::size_t width = 0;   // characters written
};

Shown shown_at(std::string_view rest) {
    Shown shown;
    const std::size_t length = utf8_sequence_length(rest);
    const auto set_escape = [&](std::string_view text) {
        text.copy(shown.escape, sizeof shown.escape);
        shown.width = text.size();
    };
    if (length == 0) {
        // Not UTF-8: the byte itself, named.
        shown.bytes = 1;
        const auto r = fmt::format_to_n(shown.escape, sizeof shown.escape, "\\x{{{:02x}}}",
                                        static_cast<unsigned char>(rest[0]));
        shown.width = r.size;
        return shown;
    }
    shown.bytes = length;
    const char32_t c = decode_utf8_lossy(rest).scalar;
    if (c == U'\n') {
        set_escape("\\n");
    } else if (c == U'\r') {
        set_escape("\\r");
    } else if (c == U'\t') {
        set_escape("\\t");
    } else if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
        // C0, DEL and C1 (NEL among them), and the line and paragraph
        // separators, which a log viewer may break the line at.
        const auto r =
            fmt::format_to_n(shown.escape, sizeof shown.escape, "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        shown.width = r.size;
    } else {
        shown.as_is = rest.substr(0, length);
        shown.width = 1;
    }
    return shown;
}

void append(std::string& out, const Shown& shown) {
    if (!shown.as_is.empty())
        out.append(shown.as_is);
    else
        out.append(shown.escape, shown.width);
}

// Appends the characters of `text` as shown while they fit in `max_chars`
// written characters; the bytes taken.
std::size_t append_chars(std::string& out, std::string_view text, std::size_t max_chars) {
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < text.size()) {
        const Shown shown = shown_at(text.substr(at));
        if (written + shown.width > max_chars) break;
        append(out, shown);
        written += shown.width;
        at += shown.bytes;
    }
    return at;
}

}  // namespace

bool append_escaped(std::string& out, std::string_view text, std::size_t max_chars) {
    return append_chars(out, text, max_chars) == text.size();
}

std::string escaped(std::string_view text, std::size_t max_chars) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars) + 8);
    if (append_chars(out, text, max_chars) == text.size() || max_chars == 0) return out;
    // Cut: the last place is the ellipsis's.
    out.clear();
    append_chars(out, text, max_chars - 1);
    out += "\u2026";
    return out;
}

std::string outside_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars * 4));
    append_escaped(out, text, max_chars);
    return out;
}

}  // namespace common::log
