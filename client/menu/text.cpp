#include "client/menu/text.hpp"

#include <cstdint>
#include <optional>

namespace client::menu {

namespace text_detail {

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// One scalar value decoded at `at`, advancing it; none for a broken sequence
// (`at` then steps over one byte).
std::optional<char32_t> decode_one(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++at;
        return std::nullopt;
    }
    if (at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!continuation(byte)) {
            ++at;
            return std::nullopt;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    at += length;
    return value;
}

bool private_use(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

bool control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace text_detail

std::string pad_right(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t n = char_count(text);
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
    const std::size_t n = char_count(text);
    std::string out;
    if (n < width) out.assign(width - n, ' ');
    out += text;
    return out;
}

std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    return common::wrap_words(text, width);
}

std::string clean_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t from = at;
        const auto c = text_detail::decode_one(name, at);
        if (!c || text_detail::control(*c)) {
            out += ' ';
        } else if (!text_detail::private_use(*c)) {
            out.append(name.substr(from, at - from));
        }
    }
    return out;
}

common::OwnText time_text(game::race::RaceTime time) {
    return common::OwnText::format("{}", time);
}

void pop_char(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if (!text_detail::continuation(byte)) return;
    }
}

std::string trim_end(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.pop_back();
    return text;
}

}  // namespace client::menu
