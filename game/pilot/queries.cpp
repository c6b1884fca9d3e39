// The questions the road reading, the plan and the driver ask of a line: how
// it bends, whether a sharp turn is near, which point is nearest, where a
// flight comes down. Each walks a bounded stretch and changes nothing.

#include "game/pilot/line.hpp"

#include "game/sim/car/state.hpp"

namespace game::pilot {

std::optional<Bend> Line::bend(std::size_t i) const {
    const std::size_t n = size();
    std::size_t a = 0;
    std::size_t b = 0;
    if (closed) {
        a = (i + n - 3) % n;
        b = (i + 3) % n;
    } else {
        if (i < 3 || i + 3 >= n) return std::nullopt;
        a = i - 3;
        b = i + 3;
    }
    const Vec3 d_in = points[i] - points[a];
    const Fixed r = d_in.length();
    const Vec3 d_out = points[b] - points[i];
    const Fixed t = d_out.length();
    if (r < Fixed(0.001) || t < Fixed(0.001)) return std::nullopt;
    const Vec3 e_in{d_in.x / r, d_in.y / r, d_in.z / r};
    const Vec3 e_out{d_out.x / t, d_out.y / t, d_out.z / t};
    const Fixed u = (r + t) / Fixed(2.0);
    const Vec3 tangent = unit(e_in + e_out);
    const Vec3 up = ups[i];
    const Vec3 side = unit(up.cross(tangent));
    const Vec3 d = e_out - e_in;
    const Vec3 kappa{d.x / u, d.y / u, d.z / u};
    return Bend{side.dot(kappa), Fixed(9.81) * side.y, up.dot(kappa), Fixed(9.81) * up.y, tangent};
}

std::optional<Fixed> Line::turns_within(std::size_t i) const {
    const std::size_t n = size();
    std::size_t j = i;
    Fixed walked{0.0};
    while (walked < Fixed(15.0)) {
        if (const auto b = bend(j); b && b->side_curvature.abs() * Fixed(150.0) > Fixed(1.0))
            return b->side_curvature;
        if (!closed && j + 1 >= n) return std::nullopt;
        walked += segments[j];
        j = (j + 1) % n;
    }
    return std::nullopt;
}

Fixed Line::bend_near(std::size_t i) const {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size());
    Fixed sum{0.0};
    std::size_t count = 0;
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) - 8; k <= static_cast<std::ptrdiff_t>(i) + 8;
         ++k) {
        std::ptrdiff_t at = k;
        if (closed) {
            at = ((k % n) + n) % n;
        } else if (k < 0 || k >= n) {
            continue;
        }
        sum += side_bends[static_cast<std::size_t>(at)];
        ++count;
    }
    return sum / Fixed(static_cast<double>(count));
}

std::size_t Line::nearest_after(Vec3 p, std::size_t i, std::size_t window) const {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size());
    std::size_t best = i;
    Fixed best_d{2147483648.0};  // 2³¹ m²: farther counts as no candidate
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(i) - 8;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(window);
    for (std::ptrdiff_t k = first; k <= last; ++k) {
        std::ptrdiff_t at = k;
        if (closed) {
            at = ((k % n) + n) % n;
        } else if (k < 0 || k >= n) {
            continue;
        }
        const Fixed d = (points[static_cast<std::size_t>(at)] - p).length_squared();
        if (d < best_d) {
            best_d = d;
            best = static_cast<std::size_t>(at);
        }
    }
    return best;
}

std::optional<std::size_t> Line::landing_end(std::size_t i) const {
    const std::size_t n = size();
    std::size_t j = i;
    bool before_has_road = true;  // the start point counts as road
    Fixed walked{0.0};
    std::optional<std::size_t> landing;
    while (!landing) {
        if (!closed && j + 1 >= n) return std::nullopt;
        const std::size_t k = (j + 1) % n;
        const bool road = grips[k].has_value();
        if (road && !before_has_road) {
            landing = k;
            break;
        }
        walked += segments[j];
        before_has_road = road;
        j = k;
        if (walked > Fixed(400.0)) return std::nullopt;
    }
    const std::size_t start = *landing;
    std::size_t at = start;
    Fixed from{0.0};
    for (;;) {
        if (!closed && at + 1 >= n) return at;
        from += segments[at];
        at = (at + 1) % n;
        if (from >= Fixed(40.0)) return at;
    }
}

Flight Line::flight(Vec3 s, std::size_t i, bool gaps_allowed, Fixed h, Fixed v, Fixed a, Fixed dx,
                    Fixed dz) const {
    const std::size_t n = size();
    std::size_t j = i;
    Fixed walked{0.0};
    for (;;) {
        if (!closed && j + 1 >= n) return {Flight::Outcome::NoLanding, {}, 0};
        const std::size_t k = (j + 1) % n;
        walked += segments[j];
        if (!grips[k]) {
            if (!gaps_allowed) return {Flight::Outcome::OffRoad, {}, 0};
        } else {
            const Fixed d = (points[k].x - s.x) * dx + (points[k].z - s.z) * dz;
            if (d > Fixed(0.0)) {
                const Fixed t = d / h;
                const Fixed f = v * t - a / Fixed(2.0) * t * t;
                const Fixed height = points[k].y - s.y;
                if (const auto& gate = boxes[k]) {
                    const Vec3 q{points[k].x, s.y + f.max(height), points[k].z};
                    const Vec3 off = q - gate->box.center;
                    if (gate->box.axis0.dot(off).abs() > gate->box.half0 ||
                        gate->box.axis1.dot(off).abs() > gate->box.half1 ||
                        gate->box.axis2.dot(off).abs() > gate->box.half2)
                        return {Flight::Outcome::Blocked, {}, 0};
                    if (gate->kind == 1) return {Flight::Outcome::Caught, {}, 0};
                }
                if (f <= height) return {Flight::Outcome::Landed, t, k};
            }
        }
        if (walked >= Fixed(400.0)) return {Flight::Outcome::NoLanding, {}, 0};
        j = k;
    }
}

bool Line::clears_braking(std::size_t i, const sim::car::CarState& car, Fixed k1, Fixed k2) const {
    const Vec3 v = car.velocity;
    const Fixed hs = (v.x * v.x + v.z * v.z).sqrt();
    if (hs < Fixed(1.0)) return false;
    const Vec3 start{car.position.x, car.position.y - Fixed(0.6), car.position.z};
    const Fixed down = ((v.x * v.x + v.y * v.y) + v.z * v.z) * (k1 + k2) + Fixed(9.81);
    const Flight f = flight(start, i, true, hs, v.y, down, v.x / hs, v.z / hs);
    switch (f.outcome) {
        case Flight::Outcome::Landed: {
            const std::size_t before = f.at == 0 ? size() - 1 : f.at - 1;
            return grips[before].has_value();
        }
        case Flight::Outcome::NoLanding:
        case Flight::Outcome::Caught:
            return true;
        case Flight::Outcome::Blocked:
        case Flight::Outcome::OffRoad:
            return false;
    }
    return false;
}

Fixed sideways_bend(Vec3 a, Vec3 b, Vec3 c, Vec3 up) {
    Vec3 d1 = b - a;
    Vec3 d2 = c - b;
    d1 = d1 - up * up.dot(d1);
    d2 = d2 - up * up.dot(d2);
    const Fixed w = d1.length() * d2.length() * (d1 + d2).length();
    if (w < Fixed(0.0001)) return Fixed(0.0);
    return Fixed(2.0) * up.dot(d1.cross(d2)) / w;
}

Fixed RacingLine::bend(std::size_t i, std::size_t j, std::size_t k) const {
    return sideways_bend(point(i), point(j), point(k), ups[j]);
}

void RacingLine::adjust(std::size_t i, std::size_t j, std::size_t k, Fixed target, Fixed margin) {
    const Room b = bounds[j];
    Fixed lo = (b.lo + b.hi) / Fixed(2.0);
    Fixed hi = lo;
    if (b.hi - b.lo > Fixed(2.0) * margin) {
        lo = b.lo + margin;
        hi = b.hi - margin;
    }
    const Vec3 pi = point(i);
    const Vec3 pk = point(k);
    const Vec3 d = pk - pi;
    const Vec3 u = ups[j];
    const Vec3 across = acrosses[j];
    const Fixed r = u.dot(across.cross(d));
    if (r.abs() < Fixed(0.001)) return;
    const Fixed o0 = -(u.dot((bases[j] - pi).cross(d))) / r;
    const Fixed c0 = sideways_bend(pi, bases[j] + across * o0, pk, u);
    const Fixed c1 = sideways_bend(pi, bases[j] + across * (o0 + Fixed(0.1)), pk, u);
    const Fixed slope = (c1 - c0) / Fixed(0.1);
    const Fixed moved = slope.abs() < Fixed(1e-6) ? o0 : o0 + (target - c0) / slope;
    offsets[j] = moved < lo ? lo : moved.min(hi);
}

}  // namespace game::pilot
