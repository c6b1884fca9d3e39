#include "game/wire/style/percent_text.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace game::wire::style {

std::string percent_text(std::int32_t permille) {
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(permille));
    std::string text = permille < 0 ? "-" : "";
    text += fmt::format("{}", magnitude / 10);
    if (magnitude % 10 != 0) text += fmt::format(".{}", magnitude % 10);
    return text;
}

}  // namespace game::wire::style
