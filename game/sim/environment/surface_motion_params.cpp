#include "game/sim/environment/surface_motion_params.hpp"

namespace game::sim {

std::string SurfaceMotionParams::debug() const {
    return "SurfaceMotionParams { conveyor_speed: " + conveyor_speed.debug() +
           ", conveyor_slow_speed: " + conveyor_slow_speed.debug() +
           ", conveyor_grip: " + conveyor_grip.debug() + ", conveyor_pull: " + conveyor_pull.debug() +
           ", bumper_kick: " + bumper_kick.debug() + ", bumper_restitution: " + bumper_restitution.debug() +
           " }";
}

}  // namespace game::sim
