// The car solver of one substep: the wheels' strut rows and the car-level
// rows, every contact prepared, one biased pass, integration, one relaxing
// pass, and the row impulses kept for the next substep.

#include "game/sim/car/step/loose_bodies.hpp"
#include "game/sim/car/step/tick.hpp"
#include "game/sim/num/sym3.hpp"

namespace game::sim::car::step {

namespace {

constexpr solver::Softness joint{Fixed(36.00253247028824), Fixed(0.8314925318973762),
                                 Fixed(0.16850746810262388)};
constexpr solver::Softness rigid_joint{Fixed(36.00253247028824), Fixed(1.0), Fixed(0.0)};
constexpr solver::Softness contact_softness{Fixed(9.315037757567804), Fixed(0.8266268406948206),
                                            Fixed(0.17337315930517935)};
constexpr Fixed push_out{3.0};  // m/s

using Kind = solver::Term::Kind;

// Most of the car's rows take one of two shapes: a hub along a direction
// against the body at a lever (linear, linear, angular: the struts) and a
// hub turning against the body (angular, angular: hub alignment, brakes).
// Those are worked straight through, term by term with the very operations
// of Row::velocity and Row::apply; any other row by the row itself.
enum class Shape : std::uint8_t { other, linear, angular };

[[gnu::always_inline]] inline Shape shape_of(const solver::Row& r) {
    const auto body = [&](std::size_t i) { return r.terms[i].index < 5; };
    if (r.n == 3 && r.terms[0].kind == Kind::lin && r.terms[1].kind == Kind::lin &&
        r.terms[2].kind == Kind::ang && body(0) && body(1) && body(2))
        return Shape::linear;
    if (r.n == 2 && r.terms[0].kind == Kind::ang && r.terms[1].kind == Kind::ang && body(0) && body(1))
        return Shape::angular;
    return Shape::other;
}

[[gnu::always_inline]] inline void add_linear(solver::Body& b, const solver::Term& term, Fixed p) {
    const Fixed c = b.inv_mass * p;
    b.velocity = b.velocity + term.vector * c;
}

[[gnu::always_inline]] inline void add_angular(solver::Body& b, const solver::Term& term, Fixed p) {
    b.angular_velocity = b.angular_velocity + (b.inv_inertia * term.vector) * p;
}

[[gnu::always_inline]] inline void apply_row(Tick& t, const solver::Row& r, Shape shape, Fixed p) {
    const solver::Term* terms = r.terms.data();
    switch (shape) {
        case Shape::linear:
            add_linear(t.bodies[terms[0].index], terms[0], p);
            add_linear(t.bodies[terms[1].index], terms[1], p);
            add_angular(t.bodies[terms[2].index], terms[2], p);
            return;
        case Shape::angular:
            add_angular(t.bodies[terms[0].index], terms[0], p);
            add_angular(t.bodies[terms[1].index], terms[1], p);
            return;
        case Shape::other:
            r.apply(t.bodies, t.engine, p);
            return;
    }
}

[[gnu::always_inline]] inline void solve_row(Tick& t, solver::Row& r, Shape shape, bool biased) {
    const solver::Term* terms = r.terms.data();
    const auto& b = t.bodies;
    Fixed v;
    switch (shape) {
        case Shape::linear:
            v = ((Fixed(0.0) + terms[0].vector.dot(b[terms[0].index].velocity)) +
                 terms[1].vector.dot(b[terms[1].index].velocity)) +
                terms[2].vector.dot(b[terms[2].index].angular_velocity);
            break;
        case Shape::angular:
            v = (Fixed(0.0) + terms[0].vector.dot(b[terms[0].index].angular_velocity)) +
                terms[1].vector.dot(b[terms[1].index].angular_velocity);
            break;
        case Shape::other:
            v = r.velocity(t.bodies, t.engine[0].speed);
            break;
    }
    const Fixed next = r.solved_impulse(v, biased, h);
    apply_row(t, r, shape, next - r.impulse);
    r.impulse = next;
}

[[gnu::always_inline]] inline void solve_wheel_row(Tick& t, std::size_t index, bool biased) {
    if (t.wheel_row_present[index])
        solve_row(t, t.wheel_rows[index], static_cast<Shape>(t.wheel_row_shape[index]), biased);
}

Fixed damper_rate(const WheelParams& wp, Fixed v) {
    const bool bump = v > Fixed(0.0);
    const Fixed low = bump ? wp.damper_bump_low : wp.damper_rebound_low;
    const Fixed high = bump ? wp.damper_bump_high : wp.damper_rebound_high;
    const Fixed knee = wp.damper_knee;
    const Fixed speed = v.abs();
    if (speed <= knee) return low;
    return (low * knee + (speed - knee) * high) / speed;
}

// Resets a strut row slot to its template. A slot takes the same template in
// every substep of a tick, so once filled its terms already match and only
// the numbers after them are copied: the terms are most of a row's bytes.
void take(solver::Row& slot, bool& filled, const solver::Row& tp) {
    static_assert(sizeof(solver::Row) == sizeof(solver::Row::terms) + 15 * sizeof(Fixed),
                  "a new row field must be copied here too");
    if (!filled) {
        slot = tp;
        filled = true;
        return;
    }
    slot.n = tp.n;
    slot.k_inv = tp.k_inv;
    slot.mass = tp.mass;
    slot.error = tp.error;
    slot.soft = tp.soft;
    slot.relax = tp.relax;
    slot.max_bias = tp.max_bias;
    slot.speculative = tp.speculative;
    slot.lo = tp.lo;
    slot.hi = tp.hi;
    slot.impulse = tp.impulse;
}

void refresh_wheel_rows(Tick& t, std::size_t w) {
    const WheelParams& wp = t.params.wheels[w];
    const WheelTemplate& tp = t.templates[w];
    const solver::Body& car = t.bodies[0];
    const solver::Body& hub = t.bodies[w + 1];
    const bool oop = t.out_of_place[w];
    const Vec3 d = hub.position - (car.orientation.rotate(wp.hardpoint) + car.position);
    const Fixed s = d.dot(tp.directions[2]) + wp.rest_length;
    solver::Row* rows = &t.wheel_rows[9 * w];
    bool* present = &t.wheel_row_present[9 * w];
    bool* filled = &t.wheel_row_filled[9 * w];
    for (std::size_t i = 0; i < 9; ++i) present[i] = false;

    for (std::size_t i = 0; i < 2; ++i) {
        take(rows[i], filled[i], tp.lateral[i]);
        rows[i].error = d.dot(tp.directions[i]);
        rows[i].soft = oop ? rigid_joint : joint;
        present[i] = true;
    }

    take(rows[2], filled[2], tp.axis);
    rows[2].error = s + t.static_load[w] / wp.spring_rate;
    rows[2].soft = tp.spring;
    rows[2].relax = tp.spring;
    rows[2].hi = Fixed(0.0);
    present[2] = true;

    take(rows[3], filled[3], tp.axis);
    rows[3].error = Fixed(0.0);
    const Fixed c = damper_rate(wp, rows[2].velocity(t.bodies, t.engine[0].speed));
    solver::Softness damper{Fixed(0.0), Fixed(0.0), Fixed(1.0)};
    if (c > Fixed(0.0)) {
        const Fixed a = (c * h) * rows[3].k_inv;
        damper = {Fixed(0.0), a / (Fixed(1.0) + a), Fixed(1.0) / (Fixed(1.0) + a)};
    }
    rows[3].soft = damper;
    rows[3].relax = damper;
    present[3] = true;

    const Fixed bump_start = wp.max_compression - wp.bump_stop_range;
    if (wp.bump_stop_range > Fixed(0.0) && s > bump_start) {
        const Fixed b = (s - bump_start).min(wp.bump_stop_range);
        const Fixed f = wp.bump_stop_damping_fade > Fixed(0.0)
                            ? (b / wp.bump_stop_damping_fade).min(Fixed(1.0))
                            : Fixed(1.0);
        take(rows[4], filled[4], tp.negated_axis);
        rows[4].error = bump_start - s;
        const solver::Softness soft = solver::Softness::spring(
            b * wp.bump_stop_progressive + wp.bump_stop_rate, wp.bump_stop_damping * (f * f), rows[4].k_inv);
        rows[4].soft = soft;
        rows[4].relax = soft;
        rows[4].max_bias = unbounded_cap;
        rows[4].lo = Fixed(0.0);
        present[4] = true;
    }
    if (s > wp.max_compression - Fixed(0.03)) {
        take(rows[5], filled[5], tp.negated_axis);
        rows[5].error = wp.max_compression - s;
        rows[5].soft = oop ? rigid_joint : joint;
        rows[5].relax = solver::Softness::rigid();
        rows[5].max_bias = Fixed(2.0);
        rows[5].lo = Fixed(0.0);
        rows[5].speculative = true;
        present[5] = true;
    }
    if (s < Fixed(0.03) - wp.max_droop) {
        take(rows[6], filled[6], tp.axis);
        rows[6].error = s + wp.max_droop;
        rows[6].soft = tp.droop_stop;
        rows[6].relax = tp.droop_stop;
        if (oop) {
            rows[6].soft = rigid_joint;
            rows[6].relax = solver::Softness::rigid();
            rows[6].max_bias = Fixed(2.0);
        }
        rows[6].lo = Fixed(0.0);
        rows[6].speculative = true;
        present[6] = true;
    }

    const Vec3 axle = hub.orientation.rotate(x_axis);
    const std::array<Vec3, 2> knuckle_axes{t.knuckles[w].rotate(y_axis), t.knuckles[w].rotate(z_axis)};
    for (std::size_t i = 0; i < 2; ++i) {
        take(rows[7 + i], filled[7 + i], tp.alignment[i]);
        rows[7 + i].error = axle.dot(knuckle_axes[i]);
        rows[7 + i].soft = rigid_joint;
        present[7 + i] = true;
    }
}

void warm_start_rows(Tick& t) {
    for (std::size_t i = 0; i < 36; ++i) {
        if (!t.wheel_row_present[i]) continue;
        solver::Row& r = t.wheel_rows[i];
        const Fixed stored = t.stored_wheel[i];
        r.impulse = stored < r.lo ? r.lo : (stored > r.hi ? r.hi : stored);
        apply_row(t, r, static_cast<Shape>(t.wheel_row_shape[i]), r.impulse);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        CarRow& c = t.car_rows[i];
        if (!c.present) continue;
        const Fixed stored = t.stored_car[i];
        c.row.impulse = stored < c.row.lo ? c.row.lo : (stored > c.row.hi ? c.row.hi : stored);
        apply_row(t, c.row, static_cast<Shape>(t.car_row_shape[i]), c.row.impulse);
    }
}

void solve_contacts(solver::Body& own, std::span<solver::Body> others, ContactList& list, bool biased) {
    for (solver::Contact& c : list) c.solve(own, others, biased, push_out);
}

void all_rows(Tick& t, bool biased) {
    for (std::size_t i = 0; i < 8; ++i) {
        CarRow& c = t.car_rows[i];
        if (c.present) solve_row(t, c.row, static_cast<Shape>(t.car_row_shape[i]), biased);
    }
    for (std::size_t i = 0; i < 36; ++i) solve_wheel_row(t, i, biased);
}

void all_contacts(Tick& t, bool biased) {
    Scratch& sc = t.scratch;
    const std::span<solver::Body> others = t.other_bodies();
    for (std::size_t w = 0; w < 4; ++w) solve_contacts(t.bodies[w + 1], others, sc.tyre_contacts[w], biased);
    solve_contacts(t.bodies[0], others, sc.hull_contacts, biased);
    solve_contacts(t.bodies[0], others, sc.link_contacts, biased);
}

void integrate(Tick& t) {
    for (solver::Body& b : t.bodies) {
        solver::integrate(b, h, half_substep);
    }
}

void biased_pass(Tick& t) {
    Scratch& sc = t.scratch;
    all_rows(t, true);
    all_contacts(t, true);
    loose_bodies::iterate(t, true);
    for (std::size_t w = 0; w < 4; ++w) {
        if (t.out_of_place[w]) continue;
        solve_wheel_row(t, 9 * w + 7, true);
        solve_wheel_row(t, 9 * w + 8, true);
        solve_contacts(t.bodies[w + 1], t.other_bodies(), sc.tyre_contacts[w], true);
    }
    for (std::size_t w = 0; w < 4; ++w) {
        if (!t.out_of_place[w]) continue;
        for (std::size_t i = 0; i < 9; ++i) solve_wheel_row(t, 9 * w + i, true);
    }
    for (std::size_t w = 0; w < 4; ++w) {
        const std::size_t limit = 9 * w + 5;
        if (t.out_of_place[w] || !t.wheel_row_present[limit] || !(t.wheel_rows[limit].error < Fixed(0.0)))
            continue;
        solve_wheel_row(t, limit, true);
        solve_contacts(t.bodies[w + 1], t.other_bodies(), sc.tyre_contacts[w], true);
    }
    integrate(t);
    loose_bodies::integrate(t);
}

void relaxing_pass(Tick& t) {
    Scratch& sc = t.scratch;
    all_rows(t, false);
    all_contacts(t, false);
    loose_bodies::iterate(t, false);
    for (std::size_t w = 0; w < 4; ++w) {
        if (t.out_of_place[w]) continue;
        solve_wheel_row(t, 9 * w + 7, false);
        solve_wheel_row(t, 9 * w + 8, false);
        solve_contacts(t.bodies[w + 1], t.other_bodies(), sc.tyre_contacts[w], false);
    }
    for (std::size_t w = 0; w < 4; ++w) {
        if (t.out_of_place[w]) {
            for (std::size_t i = 0; i < 9; ++i) solve_wheel_row(t, 9 * w + i, false);
        } else {
            solve_wheel_row(t, 9 * w + 5, false);
        }
    }
}

}  // namespace

void solve_substep(Tick& t) {
    Scratch& sc = t.scratch;
    kick(t);
    for (std::size_t w = 0; w < 4; ++w) {
        if (!t.out_of_place[w]) continue;
        for (solver::Contact& c : sc.tyre_contacts[w]) {
            c.stiffness = Fixed(0.0);
            c.damping = Fixed(0.0);
            c.slip_stiffness = {Fixed(0.0), Fixed(0.0)};
        }
    }
    for (std::size_t w = 0; w < 4; ++w) refresh_wheel_rows(t, w);
    build_car_rows(t);
    // A row's terms stay as they are for the rest of the substep.
    for (std::size_t i = 0; i < 36; ++i) {
        if (t.wheel_row_present[i])
            t.wheel_row_shape[i] = static_cast<std::uint8_t>(shape_of(t.wheel_rows[i]));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (t.car_rows[i].present)
            t.car_row_shape[i] = static_cast<std::uint8_t>(shape_of(t.car_rows[i].row));
    }
    warm_start_rows(t);
    const std::span<solver::Body> others = t.other_bodies();
    for (solver::Contact& c : sc.hull_contacts) c.prepare(t.bodies[0], others, contact_softness);
    for (solver::Contact& c : sc.link_contacts) c.prepare(t.bodies[0], others, contact_softness);
    for (std::size_t w = 0; w < 4; ++w) {
        for (solver::Contact& c : sc.tyre_contacts[w]) c.prepare(t.bodies[w + 1], others, contact_softness);
    }
    biased_pass(t);
    relaxing_pass(t);
    loose_bodies::end_substep(t);
    for (std::size_t i = 0; i < 36; ++i)
        t.stored_wheel[i] = t.wheel_row_present[i] ? t.wheel_rows[i].impulse : Fixed(0.0);
    for (std::size_t i = 0; i < 8; ++i)
        t.stored_car[i] = t.car_rows[i].present ? t.car_rows[i].row.impulse : Fixed(0.0);
    t.clutch_torque = t.car_rows[0].present ? t.car_rows[0].row.impulse / h : Fixed(0.0);
}

}  // namespace game::sim::car::step
