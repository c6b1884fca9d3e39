#include "game/sim/environment/air.hpp"

#include <cmath>

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/track/extras.hpp"

namespace game::sim::air {

namespace {

constexpr double fastest_air = 100.0;  // m/s

}  // namespace

common::Result<AirZone> zone(std::string_view node_name, const track::Obb& box, Vec3 front,
                             std::optional<std::string_view> extras) {
    const std::optional<nlohmann::json> object = track::extras_object(extras);
    const nlohmann::json* speed = nullptr;
    if (object) {
        const auto found = object->find("air_speed");
        if (found != object->end() && found->is_number()) speed = &*found;
    }
    if (!speed) {
        return common::fail(fmt::format(
            "'{}': an air zone needs the number `{}`, the air's speed along the box's front in m/s",
            node_name, "air_speed"));
    }
    const double value = speed->get<double>();
    if (!(value > 0.0 && std::isfinite(value) && value <= fastest_air)) {
        return common::fail(fmt::format("'{}': `{}` must be above 0 and no more than {} m/s, got {}",
                                        node_name, "air_speed", Fixed(fastest_air).debug(),
                                        common::display_f64(value)));
    }
    const Fixed s = Fixed::from_f32(static_cast<float>(value));
    return AirZone{box, front * s};
}

}  // namespace game::sim::air
