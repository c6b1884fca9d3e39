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
    return kelvane_ui::decode_characters(utf8).size();
}

}  // namespace client::hud
