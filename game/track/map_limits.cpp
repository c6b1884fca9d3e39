#include "game/track/map_limits.hpp"

#include <fmt/format.h>

namespace game::track {

std::optional<std::string> beyond_map(const sim::Vec3& p, std::string_view what) {
    const sim::Fixed far(farthest_coordinate);
    const sim::Fixed near(-farthest_coordinate);
    const bool within =
        !(p.x > far) && !(p.x < near) && !(p.y > far) && !(p.y < near) && !(p.z > far) && !(p.z < near);
    if (within) return std::nullopt;
    return fmt::format("{} lies at {}, past the {} m from the track's origin that a map may reach", what,
                       p.debug(), farthest_coordinate);
}

}  // namespace game::track
