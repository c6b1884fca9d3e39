#include "game/sim/environment/water_params.hpp"

namespace game::sim {

std::string WaterParams::debug() const {
    return "WaterParams { wheel_drag: " + wheel_drag.debug() + ", body_drag: " + body_drag.debug() +
           ", wet_grip: " + wet_grip.debug() + ", planing_lift: " + planing_lift.debug() +
           ", planing_depth: " + planing_depth.debug() +
           ", planing_heave_drag: " + planing_heave_drag.debug() +
           ", tyre_planing_lift: " + tyre_planing_lift.debug() +
           ", planing_bounce: " + planing_bounce.debug() + ", wheel_side_drag: " + wheel_side_drag.debug() +
           " }";
}

}  // namespace game::sim
