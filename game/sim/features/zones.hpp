#pragma once
// Push zones: boxes that push the car and the bodies inside them, always or
// for a while after their timer fires.

#include <cstdint>

#include "game/sim/features/features.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::features {

// Whether the zone acts on the tick whose race tick is `t` (negative during
// the countdown): a zone without a timer always does; one with a timer for
// the ticks after each firing, for its on-time when it has one.
bool zone_acts(const ZoneSpec& zone, const FeaturesRun& run, std::int64_t t);

// The push on a car at `position` from every zone that moves the car and
// acts now; near the top of a zone with a fade length the push fades out.
Vec3 car_push(const Features& features, const FeaturesRun& run, Vec3 position, std::int64_t t);

}  // namespace game::sim::features
