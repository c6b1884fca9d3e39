#include "client/hud/utf8.hpp"

#include "kelvane-ui/text/formatted_text.hpp"

namespace client::hud {

std::u32string decode(std::string_view utf8) {
    const std::vector<char32_t> chars = kelvane_ui::decode_characters(utf8);
    return std::u32string(chars.begin(), chars.end());
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::size_t count_characters(std::string_view utf8) {
    return kelvane_ui::decode_characters(utf8).size();
}

}  // namespace client::hud
