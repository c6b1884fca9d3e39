#include "client/paint/seams.hpp"

#include "client/hud/utf8.hpp"

namespace client::paint::flags {

namespace paint_seam_detail {
bool regional(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool thumbs(char32_t c) {
    return c >= 0xE000 && c <= 0xE003;
}
}  // namespace paint_seam_detail

Split split(std::string_view label) {
    using namespace paint_seam_detail;
    const std::u32string chars = hud::decode(label);
    Split out;
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool pair = i + 1 < chars.size();
        if (pair && regional(c) && regional(chars[i + 1])) {
            out.pictures.push_back({PicKind::Flag, false, false, 0, position});
        } else if (pair && thumbs(c) && chars[i + 1] == c) {
            const std::uint32_t code = std::uint32_t(c - 0xE000);
            out.pictures.push_back({PicKind::Thumbs, code >= 2, code % 2 == 0, 0, position});
        } else {
            hud::append_utf8(out.plain, c);
            ++position;
            continue;
        }
        out.plain += "  ";
        position += 2;
        ++i;
    }
    return out;
}

}  // namespace client::paint::flags
