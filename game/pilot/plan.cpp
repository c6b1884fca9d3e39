// The speed plan: how fast the pilot's car model may pass every point of a
// laid line (through the bend, over a crest, off an edge or a spring pad, at
// crawl points and under the file's caps), scaled by the skill's corner
// factor and braked backwards with its braking share.

#include "game/pilot/line.hpp"

#include <cmath>

#include "common/panic.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::pilot {

namespace {

constexpr Fixed ceiling{150.0};
constexpr Fixed gravity{9.81};

// The road wheels' reach at speed, as the shaper eases the steering: in
// single precision.
float steering_reach_at(float n_accel, float downforce, float v) {
    const float f = std::max(n_accel / (downforce * v * v + 9.81f) - 0.5f, 1.0f);
    const float x = v / std::sqrt(f) / 12.5f;
    return ((0.92f / (x * x + 1.0f) + 0.08f) - 1.0f) + 1.0f;
}

Fixed corner_speed(const Line& line, const Car& car, std::size_t i, const std::optional<Bend>& bend) {
    if (!bend) return ceiling;
    const Fixed mu = line.grips[i].value_or(Fixed(1.0)) * car.lateral_grip;
    const Fixed kappa = bend->side_curvature;
    const Fixed gs = bend->side_gravity;
    const Fixed kn = bend->normal_curvature + car.downforce;
    const Fixed gn = bend->normal_gravity;
    const auto normal = [&](Fixed v) { return (kn * v * v + gn).max(Fixed(4.905)); };
    const auto need = [&](Fixed v) { return (kappa * v * v + gs).abs() / normal(v); };
    Fixed least = need(ceiling);
    for (int s = 149; s >= 3; --s) least = least.min(need(Fixed(s)));
    const Fixed mu1 = mu.max(least);
    const Fixed mu2 = mu.max(Fixed(0.01));
    const Fixed ackermann = sim::dmath::atan2(kappa.abs() * car.wheelbase, Fixed(1.0));
    for (int s = 150; s >= 3; --s) {
        const Fixed v{static_cast<double>(s)};
        if (!(need(v) <= mu1)) continue;
        const Fixed n = normal(v);
        const Fixed y = kappa.abs() * v * v / n;
        const Fixed r = (y / mu2).min(Fixed(0.97));
        const Fixed slip = y * (car.understeer / line.slip_factors[i]);
        const float reach =
            steering_reach_at(static_cast<float>(n.to_f64()), static_cast<float>(car.downforce.to_f64()),
                              static_cast<float>(s));
        if (slip / (Fixed(1.0) - r * r) + ackermann <= Fixed::from_f32(reach) * car.max_steer) return v;
    }
    return Fixed(3.0);
}

bool in_landing_zone(const Line& line, std::size_t landing, std::size_t end) {
    const std::size_t n = line.size();
    if (!line.closed) return landing <= end;
    return 2 * ((end + n - landing) % n) < n;
}

bool before_has_road(const Line& line, std::size_t k) {
    const std::size_t before = k == 0 ? line.size() - 1 : k - 1;
    return line.grips[before].has_value();
}

Fixed take_off_limit(const Line& line, const Car& car, std::size_t i) {
    const std::size_t n = line.size();
    if (!line.grips[i]) return ceiling;
    if (!line.closed && i + 1 >= n) return ceiling;
    if (line.grips[(i + 1) % n]) return ceiling;
    if (!line.closed && i < 3) return ceiling;
    const std::size_t b = (i + n - 3) % n;
    const Vec3 u = unit(line.points[i] - line.points[b]);
    const Fixed h = (u.x * u.x + u.z * u.z).sqrt();
    if (h < Fixed(0.1)) return ceiling;
    const auto end = line.landing_end(i);
    if (!end) return ceiling;
    for (int s = 150; s >= 4; --s) {
        const Fixed v{static_cast<double>(s)};
        const Flight a = line.flight(line.points[i], i, true, h * v, u.y * v, gravity + car.downforce * v * v,
                                     u.x / h, u.z / h);
        if (a.outcome == Flight::Outcome::Landed && !before_has_road(line, a.at)) return ceiling;
        const Flight f =
            line.flight(line.points[i], i, true, h * v, u.y * v,
                        gravity + (car.downforce + car.brake_downforce) * v * v, u.x / h, u.z / h);
        if (f.outcome == Flight::Outcome::Caught) return v.min(ceiling);
        if (f.outcome == Flight::Outcome::Landed && before_has_road(line, f.at) &&
            in_landing_zone(line, f.at, *end) && !line.turns_within(f.at))
            return v.min(ceiling);
    }
    return ceiling;
}

Fixed spring_limit(const Line& line, const Car& car, std::size_t i) {
    const std::size_t n = line.size();
    if (!line.pads[i]) return ceiling;
    const bool has_before = line.closed || i > 0;
    if (has_before && line.pads[(i + n - 1) % n]) return ceiling;
    const auto end = line.landing_end(i);
    if (!end) return ceiling;
    if (!line.closed && i + 1 >= n) return ceiling;
    const Vec3 d = line.points[(i + 1) % n] - line.points[i];
    const Fixed hl = (d.x * d.x + d.z * d.z).sqrt();
    if (hl < Fixed(0.01)) return ceiling;
    const std::uint8_t level = *line.pads[i];
    if (level < 1 || level > 4) common::panic("a spring pad's level lies within 1 to 4");
    const Fixed a = line.launch_speeds[level - 1];
    const Fixed rise = line.launch_rises[level - 1];
    for (int s = 150; s >= 4; --s) {
        const Fixed v{static_cast<double>(s)};
        const Fixed up = ((v - Fixed(40.0)) * rise + a).max(Fixed(1.0));
        const Flight f =
            line.flight(line.points[i], i, true, v, up, gravity + car.downforce * v * v, d.x / hl, d.z / hl);
        if (f.outcome == Flight::Outcome::Caught) return v.min(ceiling);
        if (f.outcome == Flight::Outcome::Landed && before_has_road(line, f.at) &&
            in_landing_zone(line, f.at, *end) && !line.turns_within(f.at))
            return v.min(ceiling);
    }
    return ceiling;
}

Fixed crest_limit(const Line& line, const Car& car, std::size_t i, const std::optional<Bend>& bend) {
    const std::size_t n = line.size();
    if (!line.closed && (i < 3 || i + 3 >= n)) return ceiling;
    for (std::size_t k = 0; k < 7; ++k)
        if (!line.grips[(i + n - 3 + k) % n]) return ceiling;
    if (line.flown[i] || !bend) return ceiling;
    const Fixed c = -bend->normal_curvature - car.downforce;
    const Fixed g = bend->normal_gravity;
    if (!(c > Fixed(0.0)) || !(g > Fixed(0.0)) || !(g < Fixed(22500.0) * c)) return ceiling;
    const Vec3 t = bend->tangent;
    const Fixed th = (t.x * t.x + t.z * t.z).sqrt();
    if (th < Fixed(0.1)) return ceiling;
    const Fixed v0 = (g / c).sqrt();
    if (v0 < Fixed(15.0) || v0 > ceiling) return ceiling;
    Fixed passed = v0;
    for (Fixed v = v0; v <= ceiling; v += Fixed(1.0)) {
        const Flight f = line.flight(line.points[i], i, false, th * v, t.y * v,
                                     gravity + car.downforce * v * v, t.x / th, t.z / th);
        switch (f.outcome) {
            case Flight::Outcome::OffRoad:
                return ceiling;
            case Flight::Outcome::Caught:
                passed = v;
                continue;
            case Flight::Outcome::Landed:
                if (f.time <= Fixed(1.5) && !line.turns_within(f.at)) {
                    passed = v;
                    continue;
                }
                return passed;
            case Flight::Outcome::NoLanding:
            case Flight::Outcome::Blocked:
                return passed;
        }
    }
    return ceiling;
}

void braking_pass(const Line& line, const Car& car, const std::vector<std::optional<Bend>>& bends,
                  std::vector<Fixed>& s, Fixed share) {
    const std::size_t n = line.size();
    const int rounds = line.closed ? 2 : 1;
    const std::size_t pairs = line.closed ? n : n - 1;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t q = pairs; q-- > 0;) {
            const std::size_t p = q;
            const std::size_t x = (q + 1) % n;
            if (!line.grips[p]) continue;
            const Fixed d = line.segments[p];
            const Fixed v = s[x];
            const auto& b = bends[p];
            const Fixed ng = b ? b->normal_gravity : gravity;
            const Fixed nc = b ? b->normal_curvature : Fixed(0.0);
            const Fixed normal = (ng + (nc + car.downforce + car.brake_downforce) * v * v).max(Fixed(0.0));
            const Fixed force = (normal * *line.grips[p] * car.longitudinal_grip).min(car.brake_decel);
            const Fixed a = (force + car.drag * v * v + gravity * line.tangent(p).y).max(Fixed(0.5));
            s[p] = s[p].min((v * v + Fixed(2.0) * d * a * share).sqrt());
        }
    }
}

}  // namespace

void Line::plan(Line& line, const Car& car) {
    const std::size_t n = line.size();
    std::vector<std::optional<Bend>> bends(n);
    for (std::size_t i = 0; i < n; ++i) bends[i] = line.bend(i);

    line.side_bends.assign(n, Fixed(0.0));
    line.loads.assign(n, {gravity, car.downforce});
    line.crest_speeds.assign(n, ceiling);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& b = bends[i];
        if (!b) continue;
        line.side_bends[i] = b->side_curvature;
        line.loads[i] = {b->normal_gravity, b->normal_curvature + car.downforce};
        const Fixed c = -b->normal_curvature - car.downforce;
        const Fixed g = b->normal_gravity;
        if (c > Fixed(0.0) && g > Fixed(0.0) && g < Fixed(22500.0) * c) line.crest_speeds[i] = (g / c).sqrt();
    }

    line.limits.assign(n, ceiling);
    for (std::size_t i = 0; i < n; ++i) {
        if (line.launch_marks[i] != 0) {
            line.limits[i] = Fixed(2.0);
            continue;
        }
        if (!line.planned[i]) continue;
        const Fixed vc = corner_speed(line, car, i, bends[i]);
        Fixed jump = take_off_limit(line, car, i).min(spring_limit(line, car, i));
        const Fixed gain = line.corner_gains[i];
        if (!(gain < Fixed(0.0))) jump = ((gain + Fixed(1.0)) * jump).clamp(Fixed(3.0), ceiling);
        const Fixed vk = crest_limit(line, car, i, bends[i]);
        const Fixed factor = gain + Fixed(1.0);
        line.limits[i] = (factor * vc.min(vk)).clamp(Fixed(3.0), ceiling).min(jump);
    }

    std::optional<std::vector<Fixed>> caps;
    for (const auto& cap : line.caps)
        if (cap) {
            caps.emplace(n, ceiling);
            break;
        }
    if (caps) {
        for (std::size_t i = 0; i < n; ++i)
            if (line.caps[i]) (*caps)[i] = *line.caps[i];
        braking_pass(line, car, bends, *caps, Fixed(0.7));
    }

    std::vector<Fixed> w(n, ceiling);
    for (std::size_t i = 0; i < n; ++i) {
        if (line.planned[i]) w[i] = line.limits[i].min(ceiling);
        if (caps) w[i] = w[i].min((*caps)[i]);
    }
    std::vector<Fixed> u = w;
    braking_pass(line, car, bends, w, line.braking);
    line.braked = std::move(w);

    const int rounds = line.closed ? 2 : 1;
    const std::size_t pairs = line.closed ? n : n - 1;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t q = pairs; q-- > 0;) {
            const std::size_t x = (q + 1) % n;
            if (line.braked[x] <= line.braked[q]) u[q] = u[q].min(u[x]);
        }
    }
    line.targets.resize(n);
    for (std::size_t i = 0; i < n; ++i) line.targets[i] = u[i].min(line.braked[i]);
}

}  // namespace game::pilot
