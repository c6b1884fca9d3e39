#pragma once
// A track built in code round the car step's test course (a wide asphalt
// plain, a kerb across it at z = 12, shallow water from z = 30 to 90): the
// start at the origin facing +z, a checkpoint gate across z = 20, a turbo pad
// on the ground at z = 50, a reset pad at z = 100 and the finish across
// z = 120. Cases that need no checkpoint or no pads clear the lists.

#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/effects/effect_span.hpp"
#include "game/tests/sim/car/step/course.hpp"
#include "game/track/track.hpp"

namespace game::race::course {

using sim::car::step::testing::v3;

// A box across the course, `z0` to `z1` along it, from 0.5 m below the
// ground to `top` above it.
inline track::Obb across(double z0, double z1, double top = 3.0) {
    return track::Obb{.center = v3(0, 0.5 * (top - 0.5), 0.5 * (z0 + z1)),
                      .axis0 = v3(1, 0, 0),
                      .axis1 = v3(0, 1, 0),
                      .axis2 = v3(0, 0, 1),
                      .half0 = sim::Fixed(20.0),
                      .half1 = sim::Fixed(0.5 * (top + 0.5)),
                      .half2 = sim::Fixed(0.5 * (z1 - z0))};
}

inline track::Track course_track() {
    track::Track t;
    t.name = "course";
    t.collision = sim::car::step::testing::golden_course();
    t.start = track::Start{v3(0, 1, 0), v3(0, 0, 1)};
    t.checkpoints = {track::Checkpoint{{across(19.5, 20.5)}}};
    t.effect_zones = {
        track::EffectZone{sim::EffectSpan{sim::EffectSpan::Tag::ticks, 200}, across(50, 54, 1.0),
                          sim::EffectKind::Turbo},
        track::EffectZone{sim::EffectSpan{}, across(100, 104, 1.0), sim::EffectKind::Reset},
    };
    t.finish = across(119.5, 120.5);
    t.bounds = sim::collision::Box{v3(-1000, 0, -1000), v3(1000, 0.06, 1000)};
    t.drive_hash[0] = 1;  // any hash of its own
    return t;
}

}  // namespace game::race::course
