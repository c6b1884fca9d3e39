#include "client/input/events.hpp"

#include <algorithm>
#include <cctype>
#include <variant>

namespace client::input {

using client::menu::MenuKey;

namespace {

// The code point at the front of `text` and its length in bytes; none for
// text that is empty or not UTF-8.
std::optional<std::pair<char32_t, std::size_t>> first_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        return std::pair{static_cast<char32_t>(lead), std::size_t{1}};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    return std::pair{c, length};
}

bool printable(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::optional<MenuKey> arrow_key(std::string_view name) {
    if (name == "ArrowUp") return MenuKey::Up;
    if (name == "ArrowDown") return MenuKey::Down;
    if (name == "ArrowLeft") return MenuKey::Left;
    if (name == "ArrowRight") return MenuKey::Right;
    return std::nullopt;
}

// The key whose held press repeats the menu key.
std::optional<MenuKey> repeating_key(std::string_view name) {
    if (name == "Backspace") return MenuKey::Backspace;
    return arrow_key(name);
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

void pop_code_point(std::string& text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;  // the lead byte (or a lone byte) ends the character
    }
}

std::optional<char32_t> printable_char(std::string_view text) {
    const auto first = first_code_point(text);
    if (!first || !printable(first->first)) return std::nullopt;
    return first->first;
}

std::optional<std::string_view> printable_prefix(std::string_view text) {
    const auto first = first_code_point(text);
    if (!first || !printable(first->first)) return std::nullopt;
    return text.substr(0, first->second);
}

}  // namespace client::input
