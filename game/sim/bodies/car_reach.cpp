#include "game/sim/bodies/car_reach.hpp"

#include "game/sim/bodies/pieces_run.hpp"

namespace game::sim::bodies {

namespace {

void fold(CarReach& r, Vec3 p) {
    r.min = {r.min.x.min(p.x), r.min.y.min(p.y), r.min.z.min(p.z)};
    r.max = {r.max.x.max(p.x), r.max.y.max(p.y), r.max.z.max(p.z)};
}

void fold_hull(CarReach& r, const car::Hull& hull, const car::CarState& car) {
    for (const Vec3& v : hull.points) fold(r, car.position + car.orientation.rotate(v));
}

}  // namespace

CarReach CarReach::of(const car::CarParams& params, const car::CarState& car) {
    CarReach r{{far_bound, far_bound, far_bound}, {-far_bound, -far_bound, -far_bound}};
    fold_hull(r, params.hull, car);
    for (const car::Hull& hull : params.extra_hulls) fold_hull(r, hull, car);
    const Vec3 up{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
    Fixed widest(0.0);
    for (std::size_t i = 0; i < 4; ++i) {
        const car::WheelParams& wheel = params.wheels[i];
        const car::WheelState& state = car.wheels[i];
        const Vec3 centre = (wheel.hardpoint - up * (wheel.rest_length - state.travel)) + state.offset;
        fold(r, car.position + car.orientation.rotate(centre));
        widest = widest.max(wheel.radius);
    }
    // m: a tick's travel, the widest wheel, and a tick's turn at 2.5 m.
    const Fixed margin = (car.velocity.length() * Fixed(0.005) + widest) +
                         car.angular_velocity.length() * Fixed(2.5) * Fixed(0.005);
    return r.grown(margin);
}

CarReach CarReach::grown(Fixed by) const {
    const Vec3 d{by, by, by};
    return {min - d, max + d};
}

bool CarReach::meets(Vec3 lo, Vec3 hi) const {
    return boxes_meet(min, max, lo, hi);
}

}  // namespace game::sim::bodies
