#include "client/hud/utf8.hpp"

#include "common/utf8.hpp"
#include "kelvane-ui/text/formatted_text.hpp"

namespace client::hud {

std::u32string decode(std::string_view utf8) {
    const std::vector<char32_t> chars = kelvane_ui::decode_characters(utf8);
    return std::u32string(chars.begin(), chars.end());
}

void append_utf8(std::string& out, char32_t c) {
    common::append_utf8(out, c);
}

std::size_t count_characters(std::string_view utf8) {
    // As many as the text widget decodes, without keeping them: ASCII, which
    // is most of what the HUD counts, is a character a byte.
    std::size_t count = 0;
    while (!utf8.empty()) {
        if (static_cast<unsigned char>(utf8.front()) < 0x80) {
            utf8.remove_prefix(1);
        } else {
            utf8.remove_prefix(common::decode_utf8_lossy(utf8).length);
        }
        ++count;
    }
    return count;
}

}  // namespace client::hud
