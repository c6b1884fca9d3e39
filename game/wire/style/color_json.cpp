#include "game/wire/style/color_json.hpp"

#include <nlohmann/json.hpp>

namespace game::wire::style {

nlohmann::json color_to_json(const Color& color) {
    if (!color) return nullptr;
    return nlohmann::json::array({color->red, color->green, color->blue});
}

}  // namespace game::wire::style
