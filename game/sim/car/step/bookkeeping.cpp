// What the car step keeps across its substeps (each tyre's filtered load and
// the tick's strongest impact), and the car's state written back after the
// fourth substep.

#include "common/panic.hpp"
#include "game/sim/car/step/soft.hpp"
#include "game/sim/car/step/tick.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed two_pi{6.283185307179586};

Fixed normal_sum(const ContactList& list) {
    Fixed n(0.0);
    for (const solver::Contact& c : list) n = n + c.impulse[0];
    return n;
}

void filter_loads(Tick& t) {
    for (std::size_t w = 0; w < 4; ++w) {
        const Fixed n = normal_sum(t.scratch.tyre_contacts[w]);
        t.in_contact[w] = n > Fixed(0.0);
        const Fixed s = (t.bodies[w + 1].velocity - t.state.wheels[w].ground_velocity).length();
        Fixed f = n / h;
        if (f > Fixed(29000.0)) f = (Fixed(2.0) - Fixed(29000.0) / f) * Fixed(29000.0);
        Fixed rate = (s.max(Fixed(4.5)) * h) / Fixed(0.35);
        Fixed& load = t.filtered_load[w];
        if (load < f) rate = rate.min(Fixed(0.015625));
        rate = rate.min(Fixed(1.0));
        load = load + rate * (f - load);
    }
}

void record_impacts(Tick& t) {
    ImpactInfo& impact = t.state.impact;
    const solver::Body& car = t.bodies[0];
    const auto body_list = [&](const ContactList& list) {
        for (const solver::Contact& c : list) {
            if (c.impulse[0] > Fixed(0.0)) impact.scraping = true;
            const Fixed i = Fixed(4.0) * c.impulse[0];
            impact.body_impulse = impact.body_impulse.max(i);
            if (!(i > impact.impulse)) continue;
            impact.impulse = i;
            impact.point = car.position + car.orientation.rotate(c.anchor_a);
            impact.normal = c.normal;
            impact.surface = c.surface;
        }
    };
    body_list(t.scratch.hull_contacts);
    body_list(t.scratch.link_contacts);
    const Vec3 up = car.orientation.rotate(y_axis);
    for (std::size_t w = 0; w < 4; ++w) {
        for (const solver::Contact& c : t.scratch.tyre_contacts[w]) {
            const Fixed u = c.normal.dot(up);
            if (u >= Fixed(0.7)) continue;
            const Fixed i = ((Fixed(1.0) - u * u).max(Fixed(0.0)).sqrt() * c.impulse[0]) * Fixed(4.0);
            if (!(i > impact.impulse)) continue;
            impact.impulse = i;
            impact.point = t.bodies[w + 1].position + c.anchor_a;
            impact.normal = c.normal;
            impact.surface = c.surface;
        }
    }
}

Fixed clamped_exp(Fixed x) {
    return dmath::exp(x.clamp(Fixed(-21.0), Fixed(21.0)));
}

void wheel_contacts(Tick& t, std::size_t w, WheelState& ws, Vec3 up, Vec3 centre) {
    const ContactList& list = t.scratch.tyre_contacts[w];
    const Fixed n = normal_sum(list);
    ws.in_contact = n > Fixed(0.0);
    ws.load = n / h;
    ws.grip_load = t.filtered_load[w];
    ws.peak_slip = {Fixed(0.0), Fixed(0.0)};
    if (!(n > Fixed(0.0))) {
        ws.fx = Fixed(0.0);
        ws.fy = Fixed(0.0);
        ws.slip_utilisation = Fixed(0.0);
        return;
    }
    Fixed upright(0.0);
    for (const solver::Contact& c : list) {
        if (c.impulse[0] > Fixed(0.0) && c.normal.dot(up) > Fixed(0.7)) upright = upright + c.impulse[0];
    }
    Vec3 ground;
    Vec3 point;
    Vec3 normal;
    Fixed fx(0.0);
    Fixed fy(0.0);
    Fixed utilisation(0.0);
    Fixed largest(0.0);
    const solver::Contact* strongest = nullptr;
    for (const solver::Contact& c : list) {
        const Fixed ni = c.impulse[0];
        if (!(ni > Fixed(0.0))) continue;
        if (!(c.surface_velocity == Vec3{}) && c.normal.dot(up) > Fixed(0.7)) {
            ground = ground + c.surface_velocity * (ni / upright);
        }
        point = point + (centre + c.anchor_a) * (ni / n);
        normal = normal + c.normal * (ni / n);
        fx = fx + c.impulse[1] / h;
        fy = fy + c.impulse[2] / h;
        const Fixed q1 =
            c.friction[0] > Fixed(0.0) && !c.linear_first_tangent ? c.impulse[1] / c.friction[0] : Fixed(0.0);
        const Fixed q2 = c.friction[1] > Fixed(0.0) ? c.impulse[2] / c.friction[1] : Fixed(0.0);
        const Fixed m = ni.min(c.max_friction);
        const Fixed used = m > Fixed(0.0) ? (q1 * q1 + q2 * q2).sqrt() / m : Fixed(1.0);
        utilisation = utilisation.max(used);
        if (strongest == nullptr || ni > largest) {
            strongest = &c;
            largest = ni;
        }
    }
    ws.ground_velocity = ground;
    ws.contact_point = point;
    ws.contact_normal = normal.normalized();
    ws.fx = fx;
    ws.fy = fy;
    ws.slip_utilisation = utilisation;
    ws.surface = strongest->surface;
    ws.peak_slip = strongest->slide_start;
}

void sinkage(Tick& t, std::size_t w, WheelState& ws, Fixed lateral) {
    const CarParams& p = t.params;
    const WheelParams& wp = p.wheels[w];
    const SurfaceProps& sp = p.surfaces[static_cast<std::size_t>(ws.surface)];
    const SoftGroundParams& soft = p.soft;
    Fixed z(0.0);
    if (sp.soft_depth > Fixed(0.0)) {
        Fixed f(1.0);
        const Fixed planing = sp.soft_planing_speed;
        if (planing > Fixed(0.0)) {
            const Fixed p2 = planing * planing;
            f = (p2 / (p2 + (ws.road_speed * ws.road_speed + lateral * lateral)) - Fixed(0.5)) *
                    soft.planing_swing +
                Fixed(1.0);
        }
        const bool ski = t.modifiers.skis[w];
        const Fixed area = ski ? soft.ski_length * soft.ski_width : soft.tyre_patch_length * wp.width;
        const Fixed pressure = ws.grip_load / area;
        const Fixed share = (soft::sinkage_share(sp.soft_pressure, sp.soft_exponent, pressure) * f)
                                .clamp(Fixed(0.0), Fixed(1.0));
        z = (Fixed(1.0) - share) * sp.soft_depth;
    }
    if (ws.soft_lift != z) {
        const Fixed rate =
            (((soft.creep_speed + ws.road_speed.abs()) * tick_length) / soft.relax_length).min(Fixed(1.0));
        ws.soft_lift = ws.soft_lift + rate * (z - ws.soft_lift);
    }
}

void coat(Tick& t, std::size_t w, WheelState& ws) {
    if (t.modifiers.skis[w]) return;
    const CarParams& p = t.params;
    const SoftGroundParams& soft = p.soft;
    const Fixed radius = p.wheels[w].radius;
    const Fixed sub = (ws.water_depth / (Fixed(2.0) * radius)).clamp(Fixed(0.0), Fixed(1.0));
    const bool on_surface = ws.in_contact;
    Fixed c = ws.coat.amount;
    const Fixed dist = ws.road_speed.abs() * tick_length;
    const Fixed spin = (ws.omega * radius).abs() * tick_length;
    const SurfaceProps& here = p.surfaces[static_cast<std::size_t>(ws.surface)];
    if (on_surface && here.coat_grip_loss > Fixed(0.0)) {
        if (ws.surface != ws.coat.surface) c = Fixed(0.0);
        c = (dist / soft.coat_pick_length + c).min(Fixed(1.0));
        ws.coat.surface = ws.surface;
    } else if (c > Fixed(0.0)) {
        const SurfaceProps& coated = p.surfaces[static_cast<std::size_t>(ws.coat.surface)];
        if (coated.coat_packed < c) {
            c = coated.coat_packed + (c - coated.coat_packed) * clamped_exp(-spin / coated.coat_shed_length);
        }
        if (on_surface) c = c * clamped_exp(-dist / soft.coat_wear_length);
    }
    if (sub > Fixed(0.0) && c > Fixed(0.0))
        c = c * clamped_exp(-((spin + dist) * sub) / soft.coat_wash_length);
    ws.coat.amount = c;
}

void clutch_state(Tick& t) {
    const CarParams& p = t.params;
    DrivetrainState& d = t.state.drivetrain;
    d.clutch_torque = t.clutch_torque;
    const Fixed capacity = p.drivetrain.clutch_max_torque * t.clutch_share;
    if (d.gear == 0 || !(capacity > Fixed(0.0)) || d.shift_timer > Fixed(0.0)) {
        d.clutch_locked = false;
        return;
    }
    const std::array<Fixed, 4> shares = drivetrain::torque_split(p, t.modifiers.skis);
    Fixed wheels(0.0);
    for (std::size_t k = 0; k < 4; ++k) wheels = wheels + t.state.wheels[k].omega * shares[k];
    const Fixed ratio =
        d.gear > 0 ? p.drivetrain.gears.at(static_cast<std::size_t>(d.gear - 1)) * p.drivetrain.final_drive
                   : -p.drivetrain.reverse_ratio * p.drivetrain.final_drive;
    d.clutch_locked = (t.state.engine.omega - wheels * ratio).abs() < Fixed(1.5) &&
                      t.clutch_torque.abs() < Fixed(0.999) * capacity;
}

}  // namespace

void after_substep(Tick& t) {
    filter_loads(t);
    record_impacts(t);
}

void write_back(Tick& t) {
    const CarParams& p = t.params;
    CarState& s = t.state;
    const solver::Body& car = t.bodies[0];
    s.position = car.position;
    s.orientation = car.orientation;
    s.velocity = car.velocity;
    s.angular_velocity = car.angular_velocity;
    s.engine.omega = t.engine[0].speed;
    s.downforce = t.downforce;
    s.ecu_throttle = t.input.throttle;
    s.brake = t.brake_input;
    s.body_water_depth = t.body_water_depth;
    s.belt_taken = t.belt;
    const Quat inverse = car.orientation.conjugate();
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelParams& wp = p.wheels[w];
        WheelState& ws = s.wheels[w];
        const solver::Body& hub = t.bodies[w + 1];
        ws.water_depth = t.wheel_water_depth[w];
        const Quat q_hub = car.orientation * wheel_turn(ws.steer_angle, wp.side, wp.static_camber);
        const Vec3 axle = q_hub.rotate(x_axis);
        const Vec3 forward = q_hub.rotate(z_axis);
        const Vec3 d = inverse.rotate(hub.position - car.position) - wp.hardpoint;
        ws.travel = d.y + wp.rest_length;
        ws.offset = {d.x, Fixed(0.0), d.z};
        const Vec3 v = inverse.rotate(
            hub.velocity - (car.velocity + car.angular_velocity.cross(hub.position - car.position)));
        ws.travel_velocity = v.y;
        ws.offset_velocity = {v.x, Fixed(0.0), v.z};
        const Vec3 relative_spin = hub.angular_velocity - car.angular_velocity;
        ws.omega = relative_spin.dot(axle);
        ws.hub_orientation = (q_hub.conjugate() * hub.orientation).normalized();
        ws.tilt_velocity = q_hub.conjugate().rotate(relative_spin - axle * ws.omega);
        ws.spin_angle = ws.spin_angle + ws.omega * tick_length;
        while (ws.spin_angle > two_pi) ws.spin_angle = ws.spin_angle - two_pi;
        while (ws.spin_angle < -two_pi) ws.spin_angle = ws.spin_angle + two_pi;
        wheel_contacts(t, w, ws, car.orientation.rotate(y_axis), hub.position);
        const Vec3 over_ground = hub.velocity - ws.ground_velocity;
        ws.road_speed = over_ground.dot(forward);
        const Fixed lateral = over_ground.dot(axle);
        const Fixed big = ws.road_speed.abs().max(Fixed(2.5));
        ws.tire.kappa = t.modifiers.skis[w]
                            ? Fixed(0.0)
                            : ((ws.omega * wp.radius - ws.road_speed) / big).clamp(Fixed(-1.5), Fixed(1.5));
        ws.tire.alpha = dmath::atan2(lateral, big);
        sinkage(t, w, ws, lateral);
        coat(t, w, ws);
    }
    clutch_state(t);
    if (s.tick == std::uint64_t{0xffffffffffffffff}) common::panic("the car's tick count overflows 64 bits");
    s.tick += 1;
}

}  // namespace game::sim::car::step
