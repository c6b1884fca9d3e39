// The forces that act on the car's five bodies without a constraint, applied
// straight to their velocities over one substep: gravity and the effects,
// the air, water on the wheels and the body, soft ground's dig-in and the
// pull of conveyor belts.

#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step {

namespace {

Fixed sign(Fixed x) {
    if (x > Fixed(0.0)) return Fixed(1.0);
    if (x < Fixed(0.0)) return Fixed(-1.0);
    return Fixed(0.0);
}

void gravity_and_effects(Tick& t) {
    const Modifiers& m = t.modifiers;
    const Vec3 up = t.bodies[0].orientation.rotate(y_axis);
    Vec3 g{up.x * m.rocket_lift + Fixed(0.0), up.y * m.rocket_lift + Fixed(-9.81),
           up.z * m.rocket_lift + Fixed(0.0)};
    const Vec3 extra = m.extra_acceleration;
    if (!(extra.x == Fixed(0.0) && extra.y == Fixed(0.0) && extra.z == Fixed(0.0))) g = g + extra;
    for (solver::Body& b : t.bodies) b.velocity = b.velocity + g * h;
}

Fixed roof_fade(const Tick& t, Vec3 up) {
    for (const WheelState& w : t.state.wheels) {
        if (w.in_contact) return Fixed(1.0);
    }
    if (up.y >= Fixed(0.0)) return Fixed(1.0);
    const AeroParams& a = t.params.aero;
    const Fixed tilt = (up.y / a.roof_down_fade + Fixed(1.0)).max(Fixed(0.0));
    Fixed road(0.0);
    const auto hit = t.world.world.raycast(t.bodies[0].position, -up, a.ground_effect_reach);
    if (hit && hit->normal.dot(up) > Fixed(0.0)) {
        road =
            ((Fixed(2.0) * (a.ground_effect_reach - hit->distance)) / a.ground_effect_reach).min(Fixed(1.0));
    }
    return tilt.max(road);
}

Vec3 downforce_direction(const Tick& t, Vec3 up) {
    Vec3 s;
    for (const WheelState& w : t.state.wheels) {
        if (w.in_contact) s = s + w.contact_normal;
    }
    if (!(s.dot(s) > Fixed(0.0))) return -up;
    const Vec3 n = s.normalized();
    const Fixed a = n.y.abs();
    const Fixed off = Fixed(1.0) - a;
    if (!(off > Fixed(0.0))) return -up;
    const Fixed keep = Fixed(1.0) - off;
    const Vec3 down = -up;
    const Vec3 raw{down.x * keep - n.x * off, down.y * keep - n.y * off, down.z * keep - n.z * off};
    const Fixed l = raw.length();
    if (l > tiny_length) return raw * (Fixed(1.0) / l);
    return {};
}

void air(Tick& t) {
    const CarParams& p = t.params;
    const AeroParams& a = p.aero;
    const Modifiers& m = t.modifiers;
    solver::Body& car = t.bodies[0];
    const Quat q = car.orientation;
    const Vec3 up = q.rotate(y_axis);
    const Vec3 forward = q.rotate(z_axis);

    Vec3 wind;
    for (const AirZone& z : t.world.air_zones) {
        if (z.box.contains(car.position)) {
            wind = z.wind;
            break;
        }
    }
    const Vec3 w = car.velocity - wind;
    const Vec3 u = q.conjugate().rotate(w);
    const Fixed fade = roof_fade(t, up);
    const Vec3 d = downforce_direction(t, up);
    const Fixed dyn(0.6125);

    const Vec3 local{((u.x * dyn) * u.x.abs()) * (-a.side_cda), Fixed(0.0),
                     ((u.z * dyn) * u.z.abs()) * (-a.drag_cda)};
    const Vec3 drag = q.rotate(local);
    const Vec3 drag_arm = q.rotate({Fixed(0.0), a.drag_height, Fixed(0.0)});
    const Fixed push = m.push * p.mass;

    std::size_t contacts = 0;
    for (const WheelState& ws : t.state.wheels) contacts += ws.in_contact ? 1 : 0;
    const Fixed gain = (Fixed(static_cast<double>(contacts)) * t.ground_gain) * Fixed(0.25) + Fixed(1.0);
    const Fixed uz2 = u.z * u.z;
    const Fixed front = ((uz2 * t.air_front) * fade) * gain;
    const Fixed rear = ((uz2 * t.air_rear) * fade) * gain;
    const Fixed brake = fade * (uz2 * t.air_brake);
    t.downforce = (front + rear) + brake;
    const Vec3 front_arm = q.rotate({Fixed(0.0), Fixed(0.0), a.downforce_front_z});
    const Vec3 rear_arm = q.rotate({Fixed(0.0), Fixed(0.0), a.downforce_rear_z});

    const Vec3 spin = q.conjugate().rotate(car.angular_velocity);
    const Fixed speed = w.dot(w).sqrt();
    const Vec3 damping =
        q.rotate({speed * (spin.x * (-a.pitch_damping)), Fixed(0.0), speed * (spin.z * (-a.roll_damping))});
    const Vec3 turn = up * (m.rocket_turn * p.inertia.y);

    Vec3 force;
    force.x = ((((forward.x * push) + drag.x) + d.x * front) + d.x * rear) + d.x * brake;
    force.y = ((((forward.y * push) + drag.y) + d.y * front) + d.y * rear) + d.y * brake;
    force.z = ((((forward.z * push) + drag.z) + d.z * front) + d.z * rear) + d.z * brake;
    Vec3 torque = damping + drag_arm.cross(drag);
    torque = torque + front_arm.cross(d * front);
    torque = torque + rear_arm.cross(d * rear);
    torque = torque + turn;
    if (t.steadying > Fixed(0.0)) {
        const Vec3 held = q.rotate({p.inertia.x * spin.x, p.inertia.y * spin.y, p.inertia.z * spin.z});
        torque = torque - held * t.steadying;
    }
    car.velocity = car.velocity + force * (car.inv_mass * h);
    car.angular_velocity = car.angular_velocity + (car.inv_inertia * torque) * h;
}

void water_on_wheels(Tick& t) {
    const CarParams& p = t.params;
    const collision::CollisionWorld& world = t.world.world;
    for (std::size_t k = 0; k < 4; ++k) {
        t.wheel_water_depth[k] = Fixed(0.0);
        if (!t.water_near) continue;
        const WheelParams& wp = p.wheels[k];
        solver::Body& b = t.bodies[k + 1];
        const Fixed r = wp.radius;
        const Fixed depth =
            water_depth_at(world, b.position - Vec3{Fixed(0.0), r, Fixed(0.0)}).min(Fixed(2.0) * r);
        t.wheel_water_depth[k] = depth;
        if (!(depth > Fixed(0.0))) continue;
        Vec3& v = b.velocity;
        const Fixed s = v.dot(v);
        const Fixed c = (depth * wp.width) * t.water_drag;
        if (s > Fixed(0.0) && c > Fixed(0.0)) {
            const Fixed kk = ((s.sqrt() * c) * h) * b.inv_mass;
            v = v + (-v) * (kk / (kk + Fixed(1.0)));
        }
        if (t.modifiers.skis[k]) continue;
        const Vec3 axle = b.orientation.rotate(x_axis);
        const Vec3 l = axle * v.dot(axle);
        const Fixed c2 = ((Fixed(2.0) * r) * depth) * t.water_side_drag;
        if (c2 > Fixed(0.0) && l.dot(l) > Fixed(0.0)) {
            const Fixed k2 = ((l.dot(l).sqrt() * c2) * h) * b.inv_mass;
            v = v + (-l) * (k2 / (k2 + Fixed(1.0)));
        }
        const Fixed f = r >= depth ? depth / r : (Fixed(2.0) - depth / r).max(Fixed(0.0));
        const Fixed flat = v.x * v.x + v.z * v.z;
        const Fixed planing = ((flat.sqrt() - Fixed(30.0)) / Fixed(12.0)).clamp(Fixed(0.0), Fixed(1.0));
        v.y = v.y + ((((((r * wp.width) * t.water_lift) * flat) * f) * planing) * h) * b.inv_mass;
    }
}

void water_on_body(Tick& t) {
    t.body_water_depth = Fixed(0.0);
    const collision::CollisionWorld& world = t.world.world;
    if (!t.water_near || world.water.empty()) return;
    const CarParams& p = t.params;
    const WaterParams& wp = p.water;
    const Hull& hull = p.hull;
    const Fixed width = hull.to.x - hull.from.x;
    const Fixed area = (hull.to.z - hull.from.z) * width;
    const Fixed height = hull.to.y - hull.from.y;
    const Fixed bottom = hull.from.y + Fixed(0.05);
    const Fixed count(static_cast<double>(hull.points.size()));
    std::size_t low = 0;
    for (const Vec3& pt : hull.points) low += pt.y <= bottom ? 1 : 0;
    const Fixed n_bottom(static_cast<double>(low == 0 ? 1 : low));
    const Fixed water(500.0);
    const Fixed lift_per = (area / n_bottom) * (water * wp.planing_lift);
    const Fixed heave_per = (area / n_bottom) * (water * wp.planing_heave_drag);

    solver::Body& car = t.bodies[0];
    const Quat q = car.orientation;
    const Fixed m = Fixed(1.0) / car.inv_mass;
    const Fixed up_y = q.rotate(y_axis).y;
    Fixed deepest(0.0);
    const auto impulse_at = [&](Vec3 r, Vec3 j) {
        car.angular_velocity = car.angular_velocity + car.inv_inertia * r.cross(j);
    };
    for (const Vec3& pt : hull.points) {
        const Vec3 r = q.rotate(pt);
        const Fixed depth = water_depth_at(world, r + car.position).min(height);
        if (!(depth > Fixed(0.0))) continue;
        Vec3 vp = car.velocity + car.angular_velocity.cross(r);
        const Fixed c = ((width * depth) / count) * (water * wp.body_drag);
        Vec3 delta;
        if (vp.dot(vp) > Fixed(0.0) && c > Fixed(0.0)) {
            const Fixed k = ((vp.length() * c) * h) * car.inv_mass;
            delta = (-vp) * (k / (k + Fixed(1.0)));
        }
        car.velocity = car.velocity + delta;
        impulse_at(r, delta * m);
        deepest = deepest.max(depth);

        if (!(up_y > Fixed(0.0)) || pt.y > bottom) continue;
        const Fixed d = wp.planing_depth;
        const Fixed f = depth <= d ? depth / d : (Fixed(2.0) - depth / d).max(Fixed(0.0));
        vp = car.velocity + car.angular_velocity.cross(r);
        const Fixed s2 = vp.z * vp.z + vp.x * vp.x;
        const Fixed ps = ((s2.sqrt() - Fixed(30.0)) / Fixed(12.0)).clamp(Fixed(0.0), Fixed(1.0));
        const Fixed jl = ((((lift_per * s2) * f) * up_y.max(Fixed(0.0))) * ps) * h;
        car.velocity.y = car.velocity.y + jl * car.inv_mass;
        impulse_at(r, {Fixed(0.0), jl, Fixed(0.0)});

        Fixed un = car.velocity.y + car.angular_velocity.cross(r).y;
        const Fixed bounce = ps * wp.planing_bounce;
        if (depth <= d && un < Fixed(0.0) && bounce > Fixed(0.0)) {
            const Vec3 cr = r.cross(y_axis);
            const Fixed kk = cr.dot(car.inv_inertia * cr) + car.inv_mass;
            const Fixed jb = ((Fixed(1.0) + bounce) * (-un)) / (kk * n_bottom);
            car.velocity.y = car.velocity.y + jb * car.inv_mass;
            impulse_at(r, {Fixed(0.0), jb, Fixed(0.0)});
        }
        un = car.velocity.y + car.angular_velocity.cross(r).y;
        if ((f * heave_per) > Fixed(0.0) && un != Fixed(0.0)) {
            const Fixed k = (((f * heave_per) * un.abs()) * h) * car.inv_mass;
            const Fixed dv = -un * (k / (k + Fixed(1.0)));
            car.velocity.y = car.velocity.y + dv;
            impulse_at(r, {Fixed(0.0), m * dv, Fixed(0.0)});
        }
    }
    t.body_water_depth = deepest;
}

void dig_in(Tick& t) {
    const CarParams& p = t.params;
    for (std::size_t k = 0; k < 4; ++k) {
        const WheelState& ws = t.state.wheels[k];
        if (!ws.in_contact || t.modifiers.skis[k] || !(ws.grip_load > Fixed(0.0))) continue;
        const SurfaceProps& surface = p.surfaces[static_cast<std::size_t>(ws.surface)];
        if (!(surface.side_dig_in > Fixed(0.0) || surface.front_dig_in > Fixed(0.0))) continue;
        solver::Body& b = t.bodies[k + 1];
        const Quat qh = t.knuckles[k];
        const Vec3 n = ws.contact_normal;
        const Vec3 e = qh.rotate(z_axis);
        const Vec3 ep = e - n * e.dot(n);
        const Fixed el = ep.length();
        const Vec3 fwd = el > tiny_length ? ep * (Fixed(1.0) / el) : Vec3{};
        const Vec3 side = n.cross(fwd);
        const Vec3 slide = b.velocity - ws.ground_velocity;
        const Fixed vf = fwd.dot(slide);
        const Fixed vs = side.dot(slide);
        const Vec3 axle = qh.rotate(x_axis);
        const Fixed vr = axle.dot(b.angular_velocity - t.bodies[0].angular_velocity) * p.wheels[k].radius;
        const Fixed vfs = vf - vr.clamp(vf.min(Fixed(0.0)), vf.max(Fixed(0.0)));
        const Fixed big = vf.abs().max(vs.abs()).max(p.soft.dig_in_speed);
        const Fixed g = (ws.grip_load * h) * b.inv_mass;
        const Fixed df = (g * surface.front_dig_in) * (vfs.abs() / big).min(Fixed(1.0));
        const Fixed ds = (g * surface.side_dig_in) * (vs.abs() / big).min(Fixed(1.0));
        b.velocity = b.velocity - fwd * (sign(vfs) * df.min(vfs.abs()));
        b.velocity = b.velocity - side * (sign(vs) * ds.min(vs.abs()));
    }
}

void conveyor_pull(Tick& t) {
    const CarParams& p = t.params;
    Fixed total(0.0);
    Vec3 weighted;
    Fixed grip(0.0);
    std::array<bool, 4> on{};
    for (std::size_t k = 0; k < 4; ++k) {
        const WheelState& ws = t.state.wheels[k];
        on[k] = ws.in_contact && ws.grip_load > Fixed(0.0) && !(t.wheel_belt[k] == Vec3{});
        if (!on[k]) continue;
        total = total + ws.grip_load;
        weighted = weighted + t.wheel_belt[k] * ws.grip_load;
        grip = grip + ws.grip_load * p.surface_motion.conveyor_pull.min(p.wheels[k].grip_long *
                                                                        p.surface_motion.conveyor_grip);
    }
    if (!(total > Fixed(0.0))) return;
    const Vec3 target = weighted * (Fixed(1.0) / total);
    const Fixed step = (grip * h) / p.mass;
    const Vec3 delta = target - t.belt;
    const Fixed gap = delta.length();
    const Vec3 before = t.belt;
    t.belt = step < gap ? t.belt + delta * (step / gap) : target;
    const Vec3 change = t.belt - before;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!on[k]) continue;
        const Fixed share = ((t.state.wheels[k].grip_load / total) * p.mass) * t.bodies[k + 1].inv_mass;
        t.bodies[k + 1].velocity = t.bodies[k + 1].velocity + change * share;
    }
}

}  // namespace

void free_forces(Tick& t) {
    gravity_and_effects(t);
    air(t);
    water_on_wheels(t);
    water_on_body(t);
    dig_in(t);
    conveyor_pull(t);
}

}  // namespace game::sim::car::step
