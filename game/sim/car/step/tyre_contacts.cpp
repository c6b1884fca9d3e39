// The tyres' contact stage: each wheel's raw contacts with the track, merged
// where their normals agree, each turned into one solver contact that carries
// the whole tyre: spring, bumps, sinkage, grip, slip and camber.

#include <optional>

#include "game/sim/car/step/ski.hpp"
#include "game/sim/car/step/tick.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed tyre_warm_reach{0.0025000000000000005};  // (0.05 m)²
constexpr Fixed rounding{0.045};                    // m

Fixed load_factor(const WheelParams& wp, Fixed load) {
    if (!(wp.load_sensitivity > Fixed(0.0))) return Fixed(1.0);
    const Fixed ratio = load.max(wp.reference_load / Fixed(10.0)) / wp.reference_load;
    const Fixed x = (dmath::ln(ratio) * (-wp.load_sensitivity)).clamp(Fixed(-21.0), Fixed(21.0));
    return dmath::exp(x);
}

// The grip load is the one the last tick left and stays put over the
// substeps, and so does its factor: worked out once a tick per wheel.
Fixed tick_load_factor(Tick& t, std::size_t w) {
    if (!t.load_factor_known[w]) {
        t.load_factors[w] = load_factor(t.params.wheels[w], t.state.wheels[w].grip_load);
        t.load_factor_known[w] = true;
    }
    return t.load_factors[w];
}

Fixed power(Fixed base, Fixed exponent) {
    return dmath::exp((dmath::ln(base) * exponent).clamp(Fixed(-21.0), Fixed(21.0)));
}

// A tyre against a ball among the loose bodies, a sphere about its pose.
void sphere_contact(Tick& t, std::size_t i, const collision::RoundTyre& tyre, Fixed radius, Fixed margin) {
    Scratch& sc = t.scratch;
    const movers::MoverPose& pose = sc.mover_poses[i];
    const Vec3 c = pose.position;
    const auto [dist, nearest] = tyre.core_distance(c);
    const Fixed depth = (radius + rounding) - dist;
    if (!(depth > -margin)) return;
    Vec3 normal;
    if (dist > Fixed(0.000001)) {
        normal = (nearest - c) * (Fixed(1.0) / dist);
    } else {
        const Vec3 off = tyre.center - c;
        normal = (off - tyre.axis * off.dot(tyre.axis)).normalized();
    }
    collision::Contact raw;
    raw.normal = normal;
    raw.point = c + normal * radius;
    raw.depth = depth;
    raw.face_normal = normal;
    raw.triangle = static_cast<std::uint32_t>((i + 1) << 24);
    raw.surface = t.world.movers[i].world->triangles.at(0).surface;
    const Vec3 velocity = pose.velocity + pose.angular_velocity.cross(raw.point - pose.position);
    sc.gathered.push_back({raw, velocity});
}

void raw_contacts(Tick& t, std::size_t w, const collision::RoundTyre& tyre, Fixed wheel_speed) {
    Scratch& sc = t.scratch;
    const collision::CollisionWorld& world = t.world.world;
    const WheelState& ws = t.state.wheels[w];
    sc.gathered.clear();
    const Fixed margin = (wheel_speed * substep_length + Fixed(0.02)) + ws.soft_lift;
    world.tyre_contacts_among(sc.wheel_candidates[w], tyre, tyre.center, sc.raw_contacts, margin);
    for (const collision::Contact& c : sc.raw_contacts) {
        sc.gathered.push_back({c, static_surface_velocity(t, c.point, c.normal)});
    }
    const Fixed mover_margin = (wheel_speed + t.top_mover_speed) * substep_length + Fixed(0.02);
    const std::size_t entries = std::min(sc.mover_poses.size(), t.world.movers.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const std::vector<std::uint32_t>& list = sc.mover_candidates[i][w + 1];
        if (list.empty()) continue;
        const movers::Mover& m = t.world.movers[i];
        const movers::MoverPose& pose = sc.mover_poses[i];
        if (const Fixed radius = t.entry_sphere(i); radius > Fixed(0.0)) {
            sphere_contact(t, i, tyre, radius, mover_margin);
            continue;
        }
        const Quat inverse = pose.orientation.conjugate();
        collision::RoundTyre local = tyre;
        local.center = inverse.rotate(tyre.center - pose.position);
        local.axis = inverse.rotate(tyre.axis);
        m.world->tyre_contacts_among(list, local, local.center, sc.raw_contacts, mover_margin);
        for (collision::Contact c : sc.raw_contacts) {
            c.point = pose.position + pose.orientation.rotate(c.point);
            c.normal = pose.orientation.rotate(c.normal);
            c.face_normal = pose.orientation.rotate(c.face_normal);
            c.triangle = c.triangle + static_cast<std::uint32_t>((i + 1) << 24);
            const Vec3 velocity = pose.velocity + pose.angular_velocity.cross(c.point - pose.position);
            sc.gathered.push_back({c, velocity});
        }
    }
    sort_standing(sc.gathered);
}

void cluster(Scratch& sc) {
    sc.clusters.clear();
    for (std::size_t k = 0; k < sc.gathered.size(); ++k) {
        const collision::Contact& c = sc.gathered[k].contact;
        const Vec3 weighted = c.normal * c.depth.max(Fixed(0.0));
        bool joined = false;
        for (Cluster& cl : sc.clusters) {
            if (sc.gathered[cl.first].contact.normal.dot(c.normal) > Fixed(0.99)) {
                cl.sum = cl.sum + weighted;
                joined = true;
                break;
            }
        }
        if (!joined) sc.clusters.push_back({k, weighted});
    }
}

// Makes one tyre contact; true when the tyre is jammed into the ground.
bool tyre_contact(Tick& t, std::size_t w, const Cluster& cl, Vec3 axle, Vec3 wheel_up) {
    const CarParams& p = t.params;
    const WheelParams& wp = p.wheels[w];
    const WheelState& ws = t.state.wheels[w];
    const solver::Body& hub = t.bodies[w + 1];
    const Gathered& g = t.scratch.gathered[cl.first];
    const collision::Contact& rep = g.contact;
    const Fixed zero(0.0);
    const Fixed one(1.0);

    Vec3 n = rep.normal;
    if (cl.sum.dot(cl.sum) > zero) n = cl.sum.normalized();
    Vec3 belt_velocity = g.surface_velocity;
    // The surface's own properties, read in place; a belt gets a changed copy.
    const SurfaceProps* surface = &p.surfaces[static_cast<std::size_t>(rep.surface)];
    std::optional<SurfaceProps> on_belt;
    if (rep.triangle < (1u << 24) && !(belt_velocity == Vec3{})) {
        belt_velocity = t.belt - n * n.dot(t.belt);
        on_belt = *surface;
        on_belt->grip = p.surface_motion.conveyor_grip;
        on_belt->side_grip = p.surface_motion.conveyor_grip;
        on_belt->slip_stiffness = one;
        on_belt->slide_falloff = one;
        on_belt->soft_grip_loss = zero;
        surface = &*on_belt;
    }
    const SurfaceProps& sp = *surface;
    const Fixed c = n.dot(axle).abs();
    const Fixed f = ((c - Fixed(0.34)) / Fixed(0.53)).clamp(zero, one);
    const Fixed u = one - f;
    const Tangents tg = tangents(n, axle.cross(n));

    Fixed bump = zero;
    if (sp.roughness > zero) {
        const Fixed wr = sp.roughness_frequency * Fixed(6.283185307179586);
        const Fixed a = rep.point.x * wr;
        const Fixed b = (wr * rep.point.z) * Fixed(1.37) + Fixed(0.7);
        bump = dmath::sin_cos(b).sin * (sp.roughness * dmath::sin_cos(a).sin);
    }
    const Fixed e = rep.face_normal.dot(n).abs();
    Fixed sep = -rep.depth - bump * e;
    Fixed q = zero;
    if (sp.soft_depth > zero) {
        const Fixed sink = e * ws.soft_lift.min(sp.soft_depth);
        sep = sep - sink;
        q = (one - sp.soft_depth.min(sink.max(zero)) / sp.soft_depth).clamp(zero, one);
    }

    const Fixed r = (one - c * c).max(zero).sqrt();
    const Fixed rc = r.max(Fixed(0.1));
    const Fixed k = wp.tyre_rate;
    const Fixed kd = k / (rc * rc);
    const Fixed r1 = one.min(r);
    const Fixed e1 = r1 * Fixed(0.015) + Fixed(0.015);
    const Fixed s1 = e1 + sep;
    const Fixed e2 = r1 * Fixed(0.05);
    const Fixed s2 = e2 + s1;
    const bool jammed = s2 < Fixed(-0.1);
    Fixed stiffness;
    Fixed separation;
    Fixed damping;
    if (s2 < zero) {
        stiffness = Fixed(20.0) * k;
        separation = s2 - (e2 * (Fixed(4.0) * kd) + e1 * kd) / (Fixed(20.0) * k);
        damping = wp.tyre_damping * Fixed(12.6);
    } else if (s1 < zero) {
        stiffness = Fixed(4.0) * kd;
        separation = s1 - (e1 * kd) / (Fixed(4.0) * kd);
        damping = wp.tyre_damping * Fixed(9.45);
    } else {
        stiffness = kd;
        separation = sep;
        damping = wp.tyre_damping / rc;
    }

    const Fixed load = ws.grip_load;
    const Fixed lf = tick_load_factor(t, w);
    const Vec3 vp = hub.velocity + hub.angular_velocity.cross(rep.point - hub.position);
    const Fixed v_ref = (hub.velocity - belt_velocity).dot(tg.t1);
    const Fixed v_lat = (vp - belt_velocity).dot(tg.t2);

    // Filled where it lies in the list rather than copied in at the end.
    solver::Contact& out = t.scratch.tyre_contacts[w].emplace_back();
    if (!t.modifiers.skis[w]) {
        const bool wet = t.water_near && water_depth_at(t.world.world, rep.point) > zero;
        const Fixed wet_grip = wet ? p.water.wet_grip : one;
        const Fixed coat =
            rep.surface != ws.coat.surface
                ? one - p.surfaces[static_cast<std::size_t>(ws.coat.surface)].coat_grip_loss * ws.coat.amount
                : one;
        Fixed scale = (wet_grip * wp.grip_scale) * coat;
        if (q > zero) scale = scale * (one - q * sp.soft_grip_loss);
        const Fixed sigma = (Fixed(2.0) * v_lat).clamp(Fixed(-1.0), one);
        const Fixed gamma = (-sigma) * wheel_up.dot(tg.t2) - wp.camber_peak;
        const Fixed cam = (one - (wp.camber_falloff * gamma) * gamma).max(Fixed(0.5));
        const Fixed first =
            sp.side_rub * f + scale * (sp.grip * (((wp.grip_long * lf) - wp.grip_side) * u + wp.grip_side));
        const Fixed second =
            sp.side_rub * f +
            scale * (sp.side_grip * ((((wp.grip_lat * lf) * cam) - wp.grip_side) * u + wp.grip_side));
        out.friction = {first, second};
        out.slip_stiffness = {wp.slip_long * sp.slip_stiffness, wp.slip_lat * sp.slip_stiffness};
        out.slide_start = {first / out.slip_stiffness[0], second / out.slip_stiffness[1]};
        out.sliding_grip = (one - ((one - wp.slide_grip) * sp.slide_falloff) * u).clamp(Fixed(0.3), one);
        out.slide_full = wp.slide_span;
        out.slip_target = {zero, v_ref.abs() * (u * (wheel_up.dot(tg.t2).clamp(Fixed(-0.1), Fixed(0.1)) *
                                                     wp.camber_thrust))};
    } else {
        const SkiParams& ski = p.ski;
        const Fixed k_edge = sp.slip_stiffness * ski.edge_stiffness;
        const Fixed over =
            (v_lat.abs() / v_ref.abs().max(Fixed(0.5)) - ski.edge_grip / k_edge.max(Fixed(0.1))).max(zero);
        const Fixed skid = (sp.side_grip * ski.skid_grip).min(ski.edge_grip);
        const Fixed held = (one - over / ski.skid_span).max(zero);
        const Fixed grip = skid + held * (ski.edge_grip - skid);
        Fixed first = sp.ski_glide;
        if (q > zero) {
            first = first + q * sp.soft_stick;
            const Fixed m = sp.soft_exponent + one;
            first = first + (((sp.soft_pressure * p.soft.ski_width) * sp.soft_depth) * power(q, m)) / m /
                                load.max(Fixed(100.0));
        }
        const Fixed second = sp.side_rub * f + (((lf * grip) - wp.grip_side) * u + wp.grip_side);
        out.friction = {first, second};
        out.slip_stiffness = {zero, k_edge};
        out.sliding_grip = one;
        out.slide_full = Fixed(2.0);
        out.linear_first_tangent = true;
    }

    const Vec3 centre = hub.position;
    const Vec3 foot = centre - n * n.dot(centre - rep.point);
    const Vec3 point = rep.point + (foot - rep.point) * f;
    out.normal = n;
    out.surface_velocity = belt_velocity;
    out.tangents = {tg.t1, tg.t2};
    out.anchor_a = point - centre;
    out.world_arm = true;
    out.origin_a = point;
    out.separation0 = separation;
    out.separation = separation;
    out.stiffness = stiffness;
    out.damping = damping;
    out.reference_speed = v_ref;
    out.max_friction = load * substep_length;
    out.max_impulse = unbounded_cap;
    out.feature = rep.triangle;
    out.surface = rep.surface;
    return jammed;
}

void warm_start_tyres(ContactList& now, const ContactList& before) {
    for (solver::Contact& c : now) {
        const solver::Contact* best = nullptr;
        Fixed best_dot(0.0);
        for (const solver::Contact& d : before) {
            const Vec3 gap = d.anchor_a - c.anchor_a;
            const Fixed reach = (gap.y * gap.y + gap.x * gap.x) + gap.z * gap.z;
            const Fixed dot = c.normal.dot(d.normal);
            if (!(reach < tyre_warm_reach) || !(dot > Fixed(0.9))) continue;
            if (best == nullptr || dot > best_dot) {
                best = &d;
                best_dot = dot;
            }
        }
        if (best != nullptr) c.impulse = best->impulse;
    }
}

void wheel(Tick& t, std::size_t w) {
    Scratch& sc = t.scratch;
    const CarParams& p = t.params;
    const WheelParams& wp = p.wheels[w];
    const solver::Body& hub = t.bodies[w + 1];
    std::swap(sc.previous_tyre_contacts[w], sc.tyre_contacts[w]);
    sc.tyre_contacts[w].clear();

    const Vec3 axle = hub.orientation.rotate(x_axis);
    const Vec3 k = t.knuckles[w].rotate(y_axis);
    const Vec3 wheel_up = (k - axle * axle.dot(k)).normalized();
    const collision::RoundTyre tyre{hub.position, axle, wp.radius - rounding,
                                    Fixed(0.5) * wp.width - rounding, rounding};
    const Fixed wheel_speed = hub.velocity.dot(hub.velocity).sqrt();

    bool any = !sc.wheel_candidates[w].empty();
    const std::size_t entries = std::min(sc.mover_poses.size(), t.world.movers.size());
    for (std::size_t i = 0; i < entries && !any; ++i) any = !sc.mover_candidates[i][w + 1].empty();
    bool jammed = false;
    if (any) {
        raw_contacts(t, w, tyre, wheel_speed);
        cluster(sc);
        for (const Cluster& cl : sc.clusters) jammed = tyre_contact(t, w, cl, axle, wheel_up) || jammed;
    }
    if (t.water_near && t.modifiers.skis[w]) {
        const solver::Body& car = t.bodies[0];
        const Fixed bound = car.velocity.length() + Fixed(2.5) * car.angular_velocity.length();
        if (auto ski = ski_on_water(p, w, hub, axle, t.world.world, bound))
            sc.tyre_contacts[w].push_back(*ski);
    }
    const ContactList& list = sc.tyre_contacts[w];
    for (std::size_t a = 0; a < list.size() && !jammed; ++a) {
        for (std::size_t b = a + 1; b < list.size(); ++b) {
            if (list[a].normal.dot(list[b].normal) < Fixed(-0.5)) {
                jammed = true;
                break;
            }
        }
    }
    if (jammed) t.out_of_place[w] = true;
    warm_start_tyres(sc.tyre_contacts[w], sc.previous_tyre_contacts[w]);
}

}  // namespace

void gather_tyre_contacts(Tick& t) {
    for (std::size_t w = 0; w < 4; ++w) wheel(t, w);
}

}  // namespace game::sim::car::step
