#pragma once
// Tenths of a percent as players read them: -500 → "-50", 25 → "2.5".

#include <cstdint>
#include <string>

namespace game::wire::style {

std::string percent_text(std::int32_t permille);

}  // namespace game::wire::style
