#pragma once
// Stand-in for what the painted-pictures code will own: the flag emoji of a
// country code. The lead replaces it with flags::emoji when that lands.

#include <string>
#include <string_view>

namespace client::settings::seams {

// The two regional-indicator symbols of a code of two capital letters A..Z
// ("FR" gives the French flag); any other text stops the program, as the
// painted-pictures code does.
std::string flag_emoji(std::string_view code);

}  // namespace client::settings::seams
