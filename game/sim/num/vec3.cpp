#include "game/sim/num/vec3.hpp"

namespace game::sim {

std::string Vec3::debug() const {
    return "Vec3 { x: " + x.debug() + ", y: " + y.debug() + ", z: " + z.debug() + " }";
}

std::string Vec3::debug_pretty() const {
    return "Vec3 {\n    x: " + x.debug() + ",\n    y: " + y.debug() + ",\n    z: " + z.debug() + ",\n}";
}

}  // namespace game::sim
