#include "game/scenery/fog_shape.hpp"

#include <fmt/format.h>

#include "game/scenery/tables.hpp"

namespace game::scenery {

FogShape FogShape::stock() {
    return FogShape{
        .height = environment_rule("FOG_HEIGHT"),
        .air_height = environment_rule("FOG_AIR_HEIGHT"),
        .air_depth = environment_rule("FOG_AIR_DEPTH"),
    };
}

std::string to_string(const FogShape& shape) {
    return fmt::format("FogShape {{ height: {}, air_height: {}, air_depth: {} }}", shape.height,
                       shape.air_height, shape.air_depth);
}

}  // namespace game::scenery
