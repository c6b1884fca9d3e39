#pragma once
// The countries whose flags a driver may show, by English name and
// two-letter upper-case code. Flags are matched by code only.

#include <array>
#include <string_view>

namespace game::wire::style {

struct Country {
    std::string_view name;
    std::string_view code;
};

extern const std::array<Country, 143> COUNTRIES;

}  // namespace game::wire::style
