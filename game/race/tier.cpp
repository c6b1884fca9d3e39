#include "game/race/tier.hpp"

namespace game::race::tier_votes {

std::optional<std::size_t> tier_named(std::string_view name) {
    for (std::size_t i = 0; i < tier_names.size(); ++i) {
        if (tier_names[i] == name) return i;
    }
    return std::nullopt;
}

}  // namespace game::race::tier_votes
