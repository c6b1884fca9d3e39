#pragma once
// Flags that belong to no country: an id (lower-case words joined by
// underscores) and the label players see. Flags are matched by id only.

#include <array>
#include <string_view>

namespace game::wire::style {

struct SpecialFlag {
    std::string_view id;
    std::string_view label;
};

extern const std::array<SpecialFlag, 67> SPECIAL_FLAGS;

}  // namespace game::wire::style
