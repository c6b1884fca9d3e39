#include "client/paint/flags/flags.hpp"

#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "game/wire/style/countries.hpp"
#include "kelvane-ui/text/formatted_text.hpp"

namespace client::paint::flags {

namespace flag_split {

bool regional(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool thumbs(char32_t c) {
    return c >= 0xE000 && c <= 0xE003;
}

}  // namespace flag_split

std::optional<std::uint32_t> country_of(std::string_view code) {
    const auto& countries = game::wire::style::COUNTRIES;
    for (std::size_t i = 0; i < countries.size(); ++i)
        if (countries[i].code == code) return std::uint32_t(i);
    return std::nullopt;
}

char32_t thumbs_character(bool down, bool lit) {
    return char32_t(0xE000 + (down ? 2 : 0) + (lit ? 0 : 1));
}

std::optional<std::string> emoji(std::string_view code) {
    const bool two_capitals =
        code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
    if (!two_capitals) return std::nullopt;
    std::string out;
    for (const char letter : code) common::append_utf8(out, char32_t(0x1F1E6 + (letter - 'A')));
    return out;
}

std::string Pic::text() const {
    std::string out;
    if (kind == PicKind::Thumbs) {
        const char32_t c = thumbs_character(down, lit);
        common::append_utf8(out, c);
        common::append_utf8(out, c);
        return out;
    }
    const auto& countries = game::wire::style::COUNTRIES;
    if (country >= countries.size()) common::panic("a flag picture names a country of the list");
    // Every code of the list is two capitals.
    return emoji(countries[country].code).value_or(std::string());
}

Split split(std::string_view label) {
    using namespace flag_split;
    const std::vector<char32_t> chars = kelvane_ui::decode_characters(label);
    Split out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool pair = i + 1 < chars.size();
        const auto position = std::uint32_t(i);
        if (pair && regional(c) && regional(chars[i + 1])) {
            const char code[2] = {char('A' + (c - 0x1F1E6)), char('A' + (chars[i + 1] - 0x1F1E6))};
            if (const auto country = country_of(std::string_view(code, 2))) {
                out.pictures.push_back({PicKind::Flag, false, false, *country, position});
                out.plain += "  ";
                ++i;
                continue;
            }
        } else if (pair && thumbs(c) && chars[i + 1] == c) {
            const std::uint32_t k = std::uint32_t(c - 0xE000);
            out.pictures.push_back({PicKind::Thumbs, k >= 2, k % 2 == 0, 0, position});
            out.plain += "  ";
            ++i;
            continue;
        }
        common::append_utf8(out.plain, c);
    }
    return out;
}

}  // namespace client::paint::flags
