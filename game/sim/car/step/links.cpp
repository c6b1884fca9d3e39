#include "game/sim/car/step/links.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed far{2147483648.0};

struct Range {
    Fixed lo;
    Fixed hi;
};

Range height_range(std::span<const Plane> planes, Fixed z) {
    Range r{-far, far};
    for (const Plane& p : planes) {
        if (p.normal.y < Fixed(-0.3)) r.lo = r.lo.max((p.offset - p.normal.z * z) / p.normal.y);
        if (p.normal.y > Fixed(0.3)) r.hi = r.hi.min((p.offset - p.normal.z * z) / p.normal.y);
    }
    return r;
}

Fixed fit(const Range& r, Fixed y0) {
    Fixed y = y0;
    if (y <= r.lo + Fixed(0.03)) y = r.lo + Fixed(0.03);
    if (r.hi - Fixed(0.03) <= y) y = r.hi - Fixed(0.03);
    return y;
}

Fixed side_extent(std::span<const Plane> planes, Fixed y, Fixed z) {
    Fixed x = far;
    for (const Plane& p : planes) {
        if (p.normal.x > Fixed(0.3)) x = x.min(((p.offset - p.normal.y * y) - p.normal.z * z) / p.normal.x);
    }
    return x;
}

std::uint64_t hub_body(std::size_t wheel) {
    if (wheel >= std::size_t{0xffffffffffffffff})
        common::panic("a wheel's hub body number overflows 64 bits");
    return wheel + 1;
}

}  // namespace

std::array<Quat, 4> knuckles(Quat body, const std::array<Quat, 4>& turns) {
    return {body * turns[0], body * turns[1], body * turns[2], body * turns[3]};
}

namespace links {

Mounts mounts(const CarParams& params, std::size_t wheel) {
    if (wheel >= params.wheels.size()) {
        common::panic(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  params.wheels.size(), wheel));
    }
    const WheelParams& w = params.wheels[wheel];
    const std::span<const Plane> planes = params.hull.faces;
    const Fixed s =
        w.hardpoint.x > Fixed(0.0) ? Fixed(1.0) : (w.hardpoint.x < Fixed(0.0) ? Fixed(-1.0) : Fixed(0.0));
    const Fixed yc = w.hardpoint.y - w.rest_length;
    const Fixed z = w.hardpoint.z;
    const Fixed front = z + Fixed(0.22);
    const Fixed rear = z - Fixed(0.22);
    // The height ranges at the three places along the car, each searched once.
    const Fixed middle = z + Fixed(0.0);
    const Range at_front = height_range(planes, front);
    const Range at_rear = height_range(planes, rear);
    const Range at_middle = height_range(planes, middle);
    const auto point = [&](const Range& r, Fixed y0, Fixed pz, Fixed inset) {
        const Fixed y = fit(r, y0);
        return Vec3{s * (side_extent(planes, y, pz) - inset), y, pz};
    };
    const Fixed strut_y0 = at_middle.hi - Fixed(0.03);
    return {
        point(at_front, yc - Fixed(0.13), front, Fixed(0.03)),
        point(at_rear, yc - Fixed(0.13), rear, Fixed(0.03)),
        point(at_front, yc + Fixed(0.13), front, Fixed(0.03)),
        point(at_rear, yc + Fixed(0.13), rear, Fixed(0.03)),
        point(at_middle, strut_y0, middle, Fixed(0.15)),
        point(at_middle, yc, middle, Fixed(0.03)),
    };
}

Spans spans(const Mounts& m, Vec3 body_position, Quat body_orientation, Vec3 knuckle_position,
            Quat knuckle_orientation, Fixed hardpoint_x, Fixed width) {
    const auto body = [&](Vec3 p) { return body_position + body_orientation.rotate(p); };
    const auto knuckle = [&](Vec3 p) { return knuckle_position + knuckle_orientation.rotate(p); };
    const Fixed k =
        hardpoint_x > Fixed(0.0) ? Fixed(-1.0) : (hardpoint_x < Fixed(0.0) ? Fixed(1.0) : Fixed(-0.0));
    const Fixed c = (width * Fixed(0.5) + Fixed(0.05)) * k;
    const Vec3 lower = knuckle({c, Fixed(-0.13), Fixed(0.0)});
    const Vec3 upper = knuckle({c, Fixed(0.13), Fixed(0.0)});
    const Vec3 lf = body(m[0]);
    const Vec3 lr = body(m[1]);
    const Vec3 mid = (lf + lr) * Fixed(0.5);
    const Fixed three(3.0);
    const Vec3 strut_low{lower.x + (mid.x - lower.x) / three, lower.y + (mid.y - lower.y) / three,
                         lower.z + (mid.z - lower.z) / three};
    const Fixed link(0.016);
    return {
        Span{lf, lower, link},
        Span{lr, lower, link},
        Span{body(m[2]), upper, link},
        Span{body(m[3]), upper, link},
        Span{body(m[4]), strut_low, Fixed(0.0635)},
    };
}

}  // namespace links

namespace strut {

namespace {

void finish(solver::Row& row, std::span<const solver::Body> bodies,
            std::span<const solver::Spinner> spinners) {
    row.prepare(bodies, spinners);
    row.relax = solver::Softness::rigid();
    row.max_bias = Fixed(2.0);
}

}  // namespace

solver::Row linear_row(std::size_t wheel, Vec3 lever, Vec3 direction, std::span<const solver::Body> bodies,
                       std::span<const solver::Spinner> spinners) {
    const std::uint64_t hub = hub_body(wheel);
    solver::Row row;
    row.add(solver::Term::lin(hub, direction))
        .add(solver::Term::lin(0, -direction))
        .add(solver::Term::ang(0, -lever.cross(direction)));
    finish(row, bodies, spinners);
    return row;
}

solver::Row angular_row(std::size_t wheel, Vec3 lever, Vec3 direction, std::span<const solver::Body> bodies,
                        std::span<const solver::Spinner> spinners) {
    const std::uint64_t hub = hub_body(wheel);
    const Vec3 a = lever.cross(direction);
    solver::Row row;
    row.add(solver::Term::ang(hub, a)).add(solver::Term::ang(0, -a));
    finish(row, bodies, spinners);
    return row;
}

}  // namespace strut

}  // namespace game::sim::car::step
