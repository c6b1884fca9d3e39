#include "game/wire/style/tire_makers.hpp"

#include <algorithm>

#include "game/wire/style/logos.hpp"

namespace game::wire::style {

std::optional<std::uint16_t> tyre_brand_logo(std::string_view name) {
    for (std::size_t i = 0; i < LOGOS.size(); ++i) {
        if (LOGOS[i].name == name) return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

bool is_tire_maker_logo(std::uint16_t logo) {
    return std::ranges::any_of(TIRE_MAKERS,
                               [logo](std::string_view maker) { return tyre_brand_logo(maker) == logo; });
}

}  // namespace game::wire::style
