#pragma once
// The bytes of data/ui/logo.png, built into the program.

#include <string_view>

namespace client::hud {

std::string_view logo_png();

}  // namespace client::hud
