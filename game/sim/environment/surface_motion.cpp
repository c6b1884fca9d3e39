#include "game/sim/environment/surface_motion.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::surface_motion {

namespace {

// A belt laid into the contact plane shorter than this runs into the
// contact, not along it.
constexpr Fixed shortest_belt(0.1);

}  // namespace

Vec3 surface_velocity(std::span<const SurfaceZone> zones, std::span<const Fixed> speeds, Vec3 point,
                      Vec3 normal) {
    Vec3 velocity{};
    for (const SurfaceZone& zone : zones) {
        if (zone.kind == SurfaceZone::Kind::Bumper) continue;
        if (!zone.box.contains(point)) continue;
        if (zone.speed_index >= speeds.size()) {
            common::panic(fmt::format("a conveyor zone's speed index {} names none of the {} belt speeds",
                                      zone.speed_index, speeds.size()));
        }
        const Fixed value = speeds[zone.speed_index];
        const Vec3 t = zone.direction;
        const Fixed r = t.dot(normal);
        const Vec3 along = t - normal * r;
        const Fixed length = along.length();
        if (!(length >= shortest_belt)) continue;
        velocity = velocity + (along * (Fixed(1.0) / length)) * value;
    }
    return velocity;
}

}  // namespace game::sim::surface_motion
