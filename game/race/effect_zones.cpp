#include "game/race/effect_zones.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/race/hull_box.hpp"
#include "game/sim/car/hull.hpp"

namespace game::race {

namespace {

using sim::Fixed;
using sim::Vec3;
using sim::car::CarParams;
using sim::car::CarState;
using track::EffectZone;
using track::Obb;

const Fixed pad_margin(0.02);  // m: how near the body must come to a pad's ground
const Fixed look_ahead(3.0);   // m along the velocity
const Fixed standing(0.1);     // m/s

// The world box around a pad's oriented box.
sim::collision::Box world_box(const Obb& box) {
    auto reach = [&](Fixed a0, Fixed a1, Fixed a2) {
        return (a0.abs() * box.half0 + a1.abs() * box.half1) + a2.abs() * box.half2;
    };
    const Vec3 extent{reach(box.axis0.x, box.axis1.x, box.axis2.x),
                      reach(box.axis0.y, box.axis1.y, box.axis2.y),
                      reach(box.axis0.z, box.axis1.z, box.axis2.z)};
    return {box.center - extent, box.center + extent};
}

bool enters(const Obb& box, Vec3 from, Vec3 to) {
    return box.segment_entry(from, to).has_value();
}

// Fires the pad now: the car entered its box, left the pad, stands still, or
// is not heading into the box within the look-ahead.
bool fires(const Obb& box, bool touched, const CarState& car, Vec3 previous_position) {
    if (enters(box, previous_position, car.position)) return true;
    if (!touched) return true;
    const Fixed speed = car.speed();
    if (speed < standing) return true;
    const Vec3 ahead = car.position + car.velocity * (look_ahead / speed);
    return !enters(box, car.position, ahead);
}

bool clear_of(const Obb& box, bool touched, const CarState& car, Vec3 previous_position,
              const CarParams& params) {
    if (touched || enters(box, previous_position, car.position)) return false;
    if (enters(box, car.wheel_center(params, 0), car.wheel_center(params, 2))) return false;
    return !enters(box, car.wheel_center(params, 1), car.wheel_center(params, 3));
}

}  // namespace

WheelContacts wheel_contacts(const CarState& car) {
    WheelContacts contacts;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (car.wheels[i].in_contact) contacts[i] = car.wheels[i].contact_point;
    }
    return contacts;
}

bool body_on_pad(const EffectZone& zone, const CarParams& params, const sim::collision::CollisionWorld& world,
                 const CarState& car) {
    const sim::collision::Box car_box = hull_box(params, car, pad_margin);
    if (!car_box.overlaps(world_box(zone.box))) return false;

    std::vector<std::uint32_t> triangles;
    world.triangles_overlapping(car_box, triangles);
    const sim::Quat inverse = car.orientation.conjugate();
    for (const std::uint32_t index : triangles) {
        const auto& triangle = world.triangles[index];
        const std::array<Vec3, 3> corners{inverse.rotate(triangle.a - car.position),
                                          inverse.rotate(triangle.b - car.position),
                                          inverse.rotate(triangle.c - car.position)};
        auto lies_on_pad = [&](const sim::car::Hull& hull) {
            const auto contact = hull.contact_on(corners, {true, true, true}, false, pad_margin);
            if (!contact) return false;
            if (contact->points.count > sim::car::max_hull_points) {
                common::panic(fmt::format("a hull contact holds {} points, more than {}",
                                          contact->points.count, sim::car::max_hull_points));
            }
            for (const auto& point : contact->points.view()) {
                if (zone.box.contains(car.orientation.rotate(point.point) + car.position)) return true;
            }
            return false;
        };
        if (lies_on_pad(params.hull)) return true;
        for (const sim::car::Hull& hull : params.extra_hulls)
            if (lies_on_pad(hull)) return true;
    }
    return false;
}

bool zone_touched(const EffectZone& zone, const WheelContacts& before, const WheelContacts& after,
                  const CarParams& params, const sim::collision::CollisionWorld& world, const CarState& car) {
    for (std::size_t wheel = 0; wheel < after.size(); ++wheel) {
        if (!after[wheel]) continue;
        if (before[wheel] ? enters(zone.box, *before[wheel], *after[wheel])
                          : zone.box.contains(*after[wheel]))
            return true;
    }
    return body_on_pad(zone, params, world, car);
}

void update_effect_zones(std::span<const EffectZone> zones, const WheelContacts& before,
                         const CarParams& params, const sim::collision::CollisionWorld& world, ZoneRun run) {
    if (zones.size() != run.states.size()) {
        common::panic(
            fmt::format("the run keeps {} pad states for {} pads", run.states.size(), zones.size()));
    }
    const WheelContacts after = wheel_contacts(run.car);
    std::vector<bool> touched(zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        touched[i] = zone_touched(zones[i], before, after, params, world, run.car);
        if (touched[i] && run.states[i] == ZoneState::Idle) run.states[i] = ZoneState::Touched;
    }

    // Reset pads first, so that another pad fired in the same tick keeps its
    // effect.
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].kind != sim::EffectKind::Reset || run.states[i] != ZoneState::Touched) continue;
        if (!fires(zones[i].box, touched[i], run.car, run.previous_position)) continue;
        const std::uint32_t triggered =
            run.effects.triggered | (1u << static_cast<unsigned>(sim::EffectKind::Reset));
        run.effects = sim::Effects{};
        run.effects.triggered = triggered;
        run.states[i] = ZoneState::Fired;
    }
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].kind == sim::EffectKind::Reset || run.states[i] != ZoneState::Touched) continue;
        if (!fires(zones[i].box, touched[i], run.car, run.previous_position)) continue;
        run.effects.trigger_for(zones[i].kind, zones[i].span, run.car, params);
        run.states[i] = ZoneState::Fired;
    }

    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (clear_of(zones[i].box, touched[i], run.car, run.previous_position, params))
            run.states[i] = ZoneState::Idle;
    }
}

}  // namespace game::race
