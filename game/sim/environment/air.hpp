#pragma once
// Air zones: boxes in which the air blows along the box's front, pushing on
// whatever flies or drives through.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::sim {

struct AirZone {
    track::Obb box;
    Vec3 wind;  // m/s, the air's velocity

    friend bool operator==(const AirZone&, const AirZone&) = default;
};

namespace air {

// The zone of a marker box whose front (in world space) the wind blows
// along, at the speed of the node's `air_speed`.
common::Result<AirZone> zone(std::string_view node_name, const track::Obb& box, Vec3 front,
                             std::optional<std::string_view> extras);

}  // namespace air
}  // namespace game::sim
