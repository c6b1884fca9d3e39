#include "game/sim/features/zones.hpp"

#include "game/sim/features/index.hpp"

namespace game::sim::features {

bool zone_acts(const ZoneSpec& zone, const FeaturesRun& run, std::int64_t t) {
    if (!zone.timer) return true;
    if (t < 0) return false;
    const std::uint64_t now = static_cast<std::uint64_t>(t);
    const TimerRun& timer = run.timers[checked_index(*zone.timer, run.timers.size(), "timer")];
    if (!timer.fired || !(timer.last < now)) return false;
    return !zone.on || now - timer.last - 1 < *zone.on;
}

Vec3 car_push(const Features& features, const FeaturesRun& run, Vec3 position, std::int64_t t) {
    Vec3 push;
    for (const ZoneSpec& zone : features.zones) {
        if (!zone.car || !zone_acts(zone, run, t) || !zone.box.contains(position)) continue;
        Fixed factor(1.0);
        if (zone.fade > Fixed(0.0)) {
            const Fixed height = zone.box.axis1.dot(position - zone.box.center);
            factor = ((zone.box.half1 - height) / zone.fade).min(Fixed(1.0));
        }
        push += zone.push * factor;
    }
    return push;
}

}  // namespace game::sim::features
