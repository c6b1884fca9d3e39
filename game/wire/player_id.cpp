#include "game/wire/player_id.hpp"

#include <limits>

namespace game::wire {

std::string PlayerId::to_string() const {
    if (value == std::numeric_limits<std::uint32_t>::max()) return "#?";
    return fmt::format("#{}", value);
}

}  // namespace game::wire
