#include "game/sim/solver/contact.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::solver {

namespace {

constexpr Fixed substep{0.00125};  // s

// The helpers below are inlined into prepare and solve: a contact is solved
// several times a substep, and each solve applies up to three impulses.

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void no_such_body(std::size_t named, std::size_t count) {
    common::panic(fmt::format("a contact names body {}, but there are {}", named, count));
}

[[gnu::always_inline]] inline Body* other_body(const Contact& c, std::span<Body> bodies) {
    if (!c.other) return nullptr;
    if (*c.other >= bodies.size()) no_such_body(*c.other, bodies.size());
    return &bodies[*c.other];
}

[[gnu::always_inline]] inline Vec3 point_velocity(const Body& b, Vec3 arm) {
    return b.velocity + b.angular_velocity.cross(arm);
}

// Inverse effective mass along d; `linear_a` leaves A's turning out.
[[gnu::always_inline]] inline Fixed inverse_mass_along(const Contact& c, const Body& a, const Body* b, Vec3 d,
                                                       bool linear_a) {
    if (linear_a) {
        if (!b) return a.inv_mass;
        const Vec3 cb = c.arm_b.cross(d);
        const Fixed ang_b = cb.dot(b->inv_inertia * cb);
        return ang_b + (a.inv_mass + b->inv_mass);
    }
    const Vec3 ca = c.arm_a.cross(d);
    const Fixed ang_a = ca.dot(a.inv_inertia * ca);
    if (!b) return a.inv_mass + ang_a;
    const Vec3 cb = c.arm_b.cross(d);
    const Fixed ang_b = cb.dot(b->inv_inertia * cb);
    return ang_b + (b->inv_mass + (a.inv_mass + ang_a));
}

// Applies p along d: A at its arm (linear only when `linear_a`), the other
// body the opposite way.
[[gnu::always_inline]] inline void apply_along(const Contact& c, Body& a, Body* b, Vec3 d, Fixed p,
                                               bool linear_a) {
    a.velocity = a.velocity + d * (a.inv_mass * p);
    if (!linear_a) a.angular_velocity = a.angular_velocity + (a.inv_inertia * c.arm_a.cross(d)) * p;
    if (!b) return;
    const Fixed q = -p;
    b->velocity = b->velocity + d * (b->inv_mass * q);
    b->angular_velocity = b->angular_velocity + (b->inv_inertia * c.arm_b.cross(d)) * q;
}

}  // namespace

void Contact::prepare(Body& a, std::span<Body> bodies, Softness caller_soft) {
    Body* b = other_body(*this, bodies);
    if (b) arm_b = b->orientation.rotate(anchor_b);
    arm_a = world_arm ? anchor_a : a.orientation.rotate(anchor_a);

    separation = ((a.position + arm_a) - origin_a).dot(normal) + separation0;
    if (b) separation = separation - ((b->position + arm_b) - origin_b).dot(normal);

    k[0] = inverse_mass_along(*this, a, b, normal, false);
    mass[0] = Fixed(1.0) / k[0];
    soft = stiffness > Fixed(0.0) ? Softness::spring(stiffness, damping, k[0]) : caller_soft;
    k[1] = inverse_mass_along(*this, a, b, tangents[0], linear_first_tangent);
    k[2] = inverse_mass_along(*this, a, b, tangents[1], false);
    mass[1] = Fixed(1.0) / k[1];
    mass[2] = Fixed(1.0) / k[2];

    // Warm start with the impulses carried over from the last substep.
    Vec3 p;
    Vec3 turning;  // the part of p that turns A
    if (linear_first_tangent) {
        turning = tangents[1] * impulse[2] + normal * impulse[0];
        p = tangents[0] * impulse[1] + turning;
    } else {
        p = (normal * impulse[0] + tangents[0] * impulse[1]) + tangents[1] * impulse[2];
        turning = p;
    }
    a.velocity = a.velocity + p * a.inv_mass;
    a.angular_velocity = a.angular_velocity + a.inv_inertia * arm_a.cross(turning);
    if (b) {
        b->velocity = b->velocity - p * b->inv_mass;
        b->angular_velocity = b->angular_velocity - b->inv_inertia * arm_b.cross(p);
    }

    if (!restitution) return;
    const Vec3 v_other = b ? point_velocity(*b, arm_b) : surface_velocity;
    const Fixed vn = (point_velocity(a, arm_a) - v_other).dot(normal);
    const bool closes = vn < -restitution->threshold && substep * vn + separation < Fixed(0.0);
    restitution->target = closes ? -vn * restitution->coefficient : Fixed(0.0);
}

void Contact::solve(Body& a, std::span<Body> bodies, bool use_bias, Fixed max_bias_velocity) {
    Body* b = other_body(*this, bodies);
    const bool spring = stiffness > Fixed(0.0);
    const Fixed s = separation;

    const auto release_friction = [&] {
        for (int i = 1; i <= 2; ++i) {
            if (impulse[i] == Fixed(0.0)) continue;
            apply_along(*this, a, b, tangents[i - 1], -impulse[i], i == 1 && linear_first_tangent);
            impulse[i] = Fixed(0.0);
        }
    };

    if (s > Fixed(0.0) && spring) {
        // A spring that has come apart lets go of everything it held.
        apply_along(*this, a, b, normal, -impulse[0], false);
        impulse[0] = Fixed(0.0);
        release_friction();
        return;
    }

    Fixed mass_scale(1.0);
    Fixed impulse_scale(0.0);
    Fixed bias(0.0);
    if (s > Fixed(0.0)) {
        bias = s / substep;  // speculative: close the gap within the substep
    } else if (spring) {
        mass_scale = soft.mass_scale;
        impulse_scale = soft.impulse_scale;
        bias = s * soft.bias_rate;
    } else if (use_bias) {
        mass_scale = soft.mass_scale;
        impulse_scale = soft.impulse_scale;
        bias = (s * soft.bias_rate).max(-max_bias_velocity);
    }

    const auto relative_velocity = [&] {
        const Vec3 v_other = b ? point_velocity(*b, arm_b) : surface_velocity;
        return point_velocity(a, arm_a) - v_other;
    };

    const Fixed lambda = impulse[0];
    const Fixed vn = relative_velocity().dot(normal);
    Fixed next = ((-mass_scale * mass[0]) * (vn + bias) - impulse_scale * lambda) + lambda;
    next = next.max(Fixed(0.0)).min(max_impulse);
    apply_along(*this, a, b, normal, next - lambda, false);
    impulse[0] = next;

    if (next == Fixed(0.0)) {
        release_friction();
        return;
    }

    const Vec3 v_rel = relative_velocity();
    const Fixed share = slide_share(v_rel);
    const Fixed speed = reference_speed.abs().max(Fixed(0.02));
    const Fixed budget = max_friction.min(Fixed(2.0) * next);

    std::array<Fixed, 2> wanted{};
    for (int i = 0; i < 2; ++i) {
        Vec3 v = v_rel;
        if (i == 0 && linear_first_tangent)
            v = a.velocity - (b ? point_velocity(*b, arm_b) : surface_velocity);
        const Fixed vt = v.dot(tangents[i]) - slip_target[i];
        const Fixed held = impulse[i + 1];
        if (slip_stiffness[i] > Fixed(0.0)) {
            const Fixed g = ((slip_stiffness[i] * budget) * k[i + 1]) / speed;
            const Fixed keep = Fixed(1.0) / (Fixed(1.0) + g);
            wanted[i] = (held - vt * (mass[i + 1] * (g * keep))) - keep * held;
        } else {
            wanted[i] = held - mass[i + 1] * vt;
        }
    }

    const Fixed limit = budget * share;
    if (linear_first_tangent) {
        for (int i = 0; i < 2; ++i) wanted[i] = wanted[i].clamp(-friction[i] * limit, friction[i] * limit);
    } else {
        std::array<Fixed, 2> q{};
        for (int i = 0; i < 2; ++i) q[i] = friction[i] > Fixed(0.0) ? wanted[i] / friction[i] : Fixed(0.0);
        const Fixed m = q[0].abs().max(q[1].abs());
        if (m > Fixed(0.5) * limit) {
            const Fixed u = q[0] / m;
            const Fixed v = q[1] / m;
            const Fixed length = m * (u * u + v * v).sqrt();
            if (length > limit) {
                const Fixed scale = limit / length;
                wanted[0] = wanted[0] * scale;
                wanted[1] = wanted[1] * scale;
            }
        }
    }

    for (int i = 0; i < 2; ++i) {
        if (friction[i] == Fixed(0.0)) wanted[i] = Fixed(0.0);
        apply_along(*this, a, b, tangents[i], wanted[i] - impulse[i + 1], i == 0 && linear_first_tangent);
        impulse[i + 1] = wanted[i];
    }
}

void Contact::bounce(Body& a, std::span<Body> bodies, Fixed target) {
    if (!(impulse[0] > Fixed(0.0))) return;
    Body* b = other_body(*this, bodies);
    const Vec3 v_other = b ? point_velocity(*b, arm_b) : surface_velocity;
    const Fixed vn = (point_velocity(a, arm_a) - v_other).dot(normal);
    const Fixed lambda = impulse[0];
    const Fixed next = (lambda - mass[0] * (vn - target)).max(Fixed(0.0)).min(max_impulse);
    apply_along(*this, a, b, normal, next - lambda, false);
    impulse[0] = next;
}

Fixed Contact::slide_share(Vec3 v_rel) const {
    if (sliding_grip >= Fixed(1.0)) return Fixed(1.0);
    const Fixed f = reference_speed.abs().max(Fixed(3.0));
    Fixed o(0.0);
    if (slide_start[0] > Fixed(0.0)) {
        const Fixed r = (v_rel.dot(tangents[0]) - slip_target[0]) / (slide_start[0] * f);
        o = r * r;
    }
    if (slide_start[1] > Fixed(0.0)) {
        const Fixed r = (v_rel.dot(tangents[1]) - slip_target[1]) / (slide_start[1] * f);
        o = o + r * r;
    }
    if (o <= Fixed(1.0)) return Fixed(1.0);
    const Fixed beyond = o.sqrt() - Fixed(1.0);
    return Fixed(1.0) - (Fixed(1.0) - sliding_grip) * (beyond / (slide_full - Fixed(1.0))).min(Fixed(1.0));
}

}  // namespace game::sim::solver
