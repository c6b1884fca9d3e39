#pragma once
// The bytes of data/ui/window_icon.png (64 × 64) and data/ui/desktop_icon.png
// (256 × 256), built into the program.

#include <string_view>

namespace client::app::start {

std::string_view window_icon_png();
std::string_view desktop_icon_png();

}  // namespace client::app::start
