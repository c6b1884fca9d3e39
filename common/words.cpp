#include "common/words.hpp"

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace common {

namespace {

bool is_white_space(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Whether the text is one well-formed white space character and nothing else.
bool one_white_space(std::string_view text) {
    if (text.empty() || utf8_sequence_length(text) != text.size()) return false;
    return is_white_space(decode_utf8_lossy(text).scalar);
}

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0 || !one_white_space(text.substr(0, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // The last character opens at the last byte that is no continuation
        // byte, at most four from the end.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && continuation(text[start])) --start;
        if (!one_white_space(text.substr(start))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string quoted_list(std::span<const std::string_view> words) {
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_quoted(words[i]);
    }
    return out + "]";
}

}  // namespace common
