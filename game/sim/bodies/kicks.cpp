#include "game/sim/bodies/kicks.hpp"

#include <algorithm>

namespace game::sim::bodies {

namespace {

Vec3 level(Vec3 v) {
    return {v.x, Fixed(0.0), v.z};
}

const Fixed least_kick{0.5};

}  // namespace

std::optional<Vec3> spin_kick(Solver& s, const solver::Contact& contact, Vec3 car_position, Vec3 car_velocity,
                              Fixed contact_margin) {
    if (!contact.other) return std::nullopt;
    const std::uint64_t id = s.slots.at(*contact.other).body;
    const auto record = std::find_if(s.spinning.begin(), s.spinning.end(),
                                     [&](const SpinningBody& b) { return b.body == id; });
    if (record == s.spinning.end()) return std::nullopt;
    const Vec3 d = level(s.bodies.at(*contact.other).position - record->pivot);
    const Fixed reach = d.length();
    if (reach < least_kick) return std::nullopt;
    const Fixed spin = record->angular_velocity.y;
    const Vec3 t{spin * d.z, Fixed(0.0), -(spin * d.x)};
    const Fixed t_length = t.length();
    if (t_length < least_kick) return std::nullopt;
    const Vec3 along{t.x / t_length, t.y / t_length, t.z / t_length};
    const Fixed r = (level(car_position - record->pivot).dot(d) / reach).max(Fixed(0.0));
    const Fixed speed = record->angular_velocity.length() * r;
    if (speed < least_kick) return std::nullopt;
    if (along.dot(contact.normal) < Fixed(0.3)) return std::nullopt;
    const Fixed v_t = along.dot(car_velocity);
    if (!(v_t < speed)) return std::nullopt;
    const Fixed closing = v_t < Fixed(0.0) ? -v_t * substep_length : Fixed(0.0);
    if (contact.separation0 > contact_margin + closing) return std::nullopt;
    if (std::find(s.kicked.begin(), s.kicked.end(), id) == s.kicked.end()) s.kicked.push_back(id);
    return along * (speed - v_t);
}

}  // namespace game::sim::bodies
