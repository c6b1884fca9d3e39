#pragma once
// The bytes of data/fonts/DejaVuSansMono-Bold.ttf, built into the program.

#include <string_view>

namespace client::paint::decals {

std::string_view stock_font_ttf();

}  // namespace client::paint::decals
