#include "game/sim/bodies/forces.hpp"

#include <array>

namespace game::sim::bodies {

namespace {

const Fixed gravity_step{-0.0122625};  // m/s: 9.81 m/s² over one substep
const Fixed pi{3.141592653589793};

const BodySpec& spec_of(const Dynamics& d, std::uint32_t slot) {
    return d.pieces.bodies.at(d.solver.slots.at(slot).body);
}

bool is_active(const Solver& s, std::uint32_t slot) {
    return slot < s.active_count && s.slots.at(slot).active();
}

// Coordinates of p in a box's axes, and whether it lies inside.
bool inside_box(const track::Obb& box, Vec3 p, std::array<Fixed, 3>& along) {
    const Vec3 d = p - box.center;
    along = {d.dot(box.axis0), d.dot(box.axis1), d.dot(box.axis2)};
    return along[0].abs() <= box.half0 && along[1].abs() <= box.half1 && along[2].abs() <= box.half2;
}

// Implicit quadratic drag: the share of the velocity u relative to the air
// or water that one substep takes away, so that drag never overshoots.
Fixed drag_share(Vec3 u, Fixed inv_mass, Fixed coefficient) {
    if (!(coefficient > Fixed(0.0)) || !(u.length_squared() > Fixed(0.0))) return Fixed(0.0);
    const Fixed k = ((inv_mass * coefficient) * u.length()) * substep_length;
    return k / (Fixed(1.0) + k);
}

void push_zones(const Dynamics& d, solver::Body& body) {
    for (const std::uint32_t z : d.solver.body_zones) {
        const features::ZoneSpec& zone = d.pieces.features.zones.at(z);
        std::array<Fixed, 3> l{};
        if (!inside_box(zone.box, body.position, l)) continue;
        Fixed s = substep_length;
        if (zone.fade > Fixed(0.0))
            s = ((zone.box.half1 - l[1]) / zone.fade).min(Fixed(1.0)) * substep_length;
        body.velocity = body.velocity + zone.push * s;
    }
}

void wind(const Dynamics& d, solver::Body& body, const Float& fl) {
    for (const AirZone& zone : d.air_zones) {
        std::array<Fixed, 3> l{};
        if (!inside_box(zone.box, body.position, l)) continue;
        if (zone.wind == Vec3{}) return;
        const Fixed k_a = (d.params.body_fluids.air_drag * Fixed(0.6125)) * fl.area;
        const Vec3 u = body.velocity - zone.wind;
        if (!(k_a > Fixed(0.0)) || !(u.length_squared() > Fixed(0.0))) return;
        body.velocity = body.velocity - u * drag_share(u, body.inv_mass, k_a);
        return;
    }
}

struct Submerged {
    Fixed volume;  // m³
    Vec3 centre;
};

Submerged submerged_ball(Vec3 p, Fixed r, Fixed surface) {
    const Fixed e = (surface - (p.y - r)).clamp(Fixed(0.0), Fixed(2.0) * r);
    const Fixed three_r = Fixed(3.0) * r;
    const Fixed volume = ((three_r - e) * ((e * pi) * e)) / Fixed(3.0);
    const Fixed rest = Fixed(2.0) * r - e;
    const Fixed drop = (Fixed(3.0) * (rest * rest)) / (Fixed(4.0) * (three_r - e));
    return {volume, p - Vec3{Fixed(0.0), drop, Fixed(0.0)}};
}

// The solid below the surface as tetrahedra from each surface triangle's
// part below the water to an apex on the surface above the centre.
Submerged submerged_solid(const Float& fl, std::span<const Vec3> corners, Vec3 p, Fixed surface) {
    const Vec3 apex{p.x, surface, p.z};
    Fixed sum(0.0);
    Vec3 moment;
    std::array<Vec3, 4> part{};
    for (const auto& tri : fl.triangles) {
        std::size_t n = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec3 a = corners[tri[k]];
            const Vec3 b = corners[tri[k == 2 ? 0 : k + 1]];
            const bool a_below = a.y <= surface;
            const bool b_below = b.y <= surface;
            if (a_below) part[n++] = a;
            if (a_below == b_below) continue;
            const Vec3 low = a_below ? a : b;
            const Vec3 high = a_below ? b : a;
            part[n++] = low + (high - low) * ((surface - low.y) / (high.y - low.y));
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const Vec3 u = part[0] - apex;
            const Vec3 v = part[i] - apex;
            const Vec3 w = part[i + 1] - apex;
            const Fixed triple = u.dot(v.cross(w));
            sum = sum + triple;
            moment = moment + (((part[0] + part[i]) + part[i + 1]) + apex) * triple;
        }
    }
    if (!(sum > Fixed(0.0))) return {};
    const Fixed four_d = Fixed(4.0) * sum;
    return {sum / Fixed(6.0), {moment.x / four_d, moment.y / four_d, moment.z / four_d}};
}

const WaterVolume* water_of(const Dynamics& d, Vec3 p, Fixed radius) {
    for (const WaterVolume& w : d.water) {
        const Fixed surface = w.center.y + w.half_height;
        if (!(p.y + radius >= w.min.y) || !(surface >= p.y - radius)) continue;
        if (w.depth_at({p.x, w.center.y, p.z}) > Fixed(0.0)) return &w;
    }
    return nullptr;
}

void water(Dynamics& d, std::uint32_t slot, solver::Body& body, const Float& fl) {
    const BodySpec& spec = spec_of(d, slot);
    const WaterVolume* w = water_of(d, body.position, spec.polytope.radius);
    if (!w) return;
    const Fixed surface = w->center.y + w->half_height;
    Submerged under;
    if (spec.shape == BodyShape::Sphere) {
        under = submerged_ball(body.position, spec.polytope.radius, surface);
    } else {
        std::vector<Vec3>& corners = d.solver.hull_points;
        corners.clear();
        for (const Vec3& c : spec.polytope.verts)
            corners.push_back(body.orientation.rotate(c) + body.position);
        under = submerged_solid(fl, corners, body.position, surface);
    }
    if (!(under.volume > Fixed(0.0))) return;
    const car::BodyFluidParams& fluids = d.params.body_fluids;
    const Fixed f = (under.volume / fl.volume).min(Fixed(1.0));
    const Fixed lift = (under.volume * Fixed(9810.0)) * fl.scale;
    body.velocity.y = body.velocity.y + (body.inv_mass * substep_length) * lift;
    const Vec3 lever = (under.centre - body.position).cross({Fixed(0.0), lift, Fixed(0.0)});
    body.angular_velocity = body.angular_velocity + (body.inv_inertia * lever) * substep_length;

    const Fixed k_w = ((fluids.water_drag * Fixed(500.0)) * fl.area) * f;
    Vec3 u = body.velocity - w->flow;
    if (k_w > Fixed(0.0) && u.length_squared() > Fixed(0.0)) u = u - u * drag_share(u, body.inv_mass, k_w);
    const Fixed g_x = Fixed(1.0) + (fluids.water_damping * f) * substep_length;
    const Fixed g_y = Fixed(1.0) + (fluids.water_heave_damping * f) * substep_length;
    const Fixed level = Fixed(1.0) / g_x;
    body.velocity = w->flow + Vec3{u.x * level, u.y * (Fixed(1.0) / g_y), u.z * level};
    const Fixed spin = Fixed(1.0) / (Fixed(1.0) + (f * fluids.water_spin_damping) * substep_length);
    body.angular_velocity = body.angular_velocity * spin;
}

}  // namespace

void gravity_and_rolling(const Dynamics& d, std::uint32_t slot) {
    solver::Body& body = d.solver.bodies.at(slot);
    body.velocity.y = body.velocity.y + gravity_step;
    const BodySpec& spec = spec_of(d, slot);
    if (spec.shape != BodyShape::Sphere || d.solver.slots[slot].contacts.empty()) return;
    const Fixed rolling = d.params.materials.at(static_cast<std::size_t>(spec.material)).rolling;
    const Fixed step = ((rolling * Fixed(9.81)) / spec.polytope.radius) * substep_length;
    const Fixed w = body.angular_velocity.length();
    body.angular_velocity = w > step ? body.angular_velocity * ((w - step) / w) : Vec3{};
}

void apply_pushes(Dynamics& d) {
    Solver& s = d.solver;
    for (const Push& push : s.pushes) {
        if (push.body >= s.slot_of.size()) continue;
        const std::uint32_t slot = s.slot_of[push.body];
        if (slot == no_slot || !is_active(s, slot)) continue;
        solver::Body& body = s.bodies.at(slot);
        const Vec3 force = body.orientation.rotate(push.force);
        const Vec3 arm = body.orientation.rotate(push.point);
        body.velocity = body.velocity + force * (body.inv_mass * substep_length);
        body.angular_velocity =
            body.angular_velocity + (body.inv_inertia * arm.cross(force)) * substep_length;
    }
}

void apply_zones_wind_and_water(Dynamics& d) {
    Solver& s = d.solver;
    if (s.body_zones.empty() && d.air_zones.empty() && d.water.empty()) return;
    for (std::uint32_t j = 0; j < s.active_count; ++j) {
        if (!s.slots.at(j).active()) continue;
        const std::size_t body_index = s.slots[j].body;
        if (body_index >= d.pieces.features.floats.size()) continue;
        const Float& fl = d.pieces.features.floats[body_index];
        solver::Body& body = s.bodies.at(j);
        push_zones(d, body);
        wind(d, body, fl);
        water(d, j, body, fl);
    }
}

}  // namespace game::sim::bodies
