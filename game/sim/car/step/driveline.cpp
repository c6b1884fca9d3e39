// The car-level rows: the engine's coupling to the driven wheels through the
// clutch, the differentials and the brakes, with the limits that carry the
// clutch's capacity, the locking torques and the brake torques.

#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step {

namespace {

Fixed gear_ratio(const CarParams& p, std::int8_t gear) {
    if (gear > 0) return p.drivetrain.gears.at(static_cast<std::size_t>(gear - 1)) * p.drivetrain.final_drive;
    if (gear < 0) return -p.drivetrain.reverse_ratio * p.drivetrain.final_drive;
    return Fixed(0.0);
}

Fixed clutch_capacity(const Tick& t) {
    return t.params.drivetrain.clutch_max_torque * t.clutch_share;
}

void differential(Tick& t, std::size_t slot, const Differential& d, const std::array<Vec3, 4>& axles,
                  std::span<const std::pair<std::size_t, Fixed>> pairs, Fixed share) {
    CarRow& row = t.car_rows[slot];
    row.present = false;
    if (d.kind != Differential::Kind::locked && d.kind != Differential::Kind::limited_slip) return;
    const driveline::DriveRow built = driveline::axle_row(d, t.bodies, t.engine, axles, pairs, share);
    row = {true, built.row, built.differential, built.share};
}

void build(Tick& t, const std::array<Vec3, 4>& axles) {
    const CarParams& p = t.params;
    const std::array<Fixed, 4>& s = t.drive_shares;
    const Fixed zero(0.0);
    const std::int8_t gear = t.state.drivetrain.gear;
    const bool driven = s[0] > zero || s[1] > zero || s[2] > zero || s[3] > zero;
    CarRow& engine = t.car_rows[0];
    engine.present = false;
    if (gear != 0 && !t.shifting() && clutch_capacity(t) > zero && driven) {
        const Fixed ratio = gear_ratio(p, gear);
        solver::Row row;
        row.add(solver::Term::spin(0, Fixed(1.0)));
        for (std::size_t k = 0; k < 4; ++k) {
            if (!(s[k] > zero)) continue;
            row.add(solver::Term::ang(k + 1, axles[k] * (-ratio * s[k])));
            row.add(solver::Term::ang(0, axles[k] * (ratio * s[k])));
        }
        row.prepare(t.bodies, t.engine);
        engine = {true, row, {}, {}};
    }
    const Fixed one(1.0);
    const std::array<std::pair<std::size_t, Fixed>, 2> front{{{0, one}, {1, -one}}};
    const std::array<std::pair<std::size_t, Fixed>, 2> rear{{{2, one}, {3, -one}}};
    const std::array<std::pair<std::size_t, Fixed>, 4> centre{
        {{0, Fixed(0.5)}, {1, Fixed(0.5)}, {2, Fixed(-0.5)}, {3, Fixed(-0.5)}}};
    t.car_rows[1].present = false;
    t.car_rows[2].present = false;
    t.car_rows[3].present = false;
    if (s[0] > zero && s[1] > zero) differential(t, 1, p.drivetrain.front_diff, axles, front, s[0] + s[1]);
    if (s[2] > zero && s[3] > zero) differential(t, 2, p.drivetrain.rear_diff, axles, rear, s[2] + s[3]);
    const bool front_driven = s[0] > zero || s[1] > zero;
    const bool rear_driven = s[2] > zero || s[3] > zero;
    if (front_driven && rear_driven && p.drivetrain.layout == 2) {
        differential(t, 3, p.drivetrain.centre_diff, axles, centre, one);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        solver::Row& row = t.car_rows[4 + k].row;
        row = solver::Row{};
        row.add(solver::Term::ang(k + 1, axles[k])).add(solver::Term::ang(0, -axles[k]));
        row.prepare(t.bodies, t.engine);
    }
    t.rows_built = true;
    t.built_shifting = t.shifting();
}

}  // namespace

void build_car_rows(Tick& t) {
    const CarParams& p = t.params;
    std::array<Vec3, 4> axles{};
    for (std::size_t k = 0; k < 4; ++k) axles[k] = t.knuckles[k].rotate(x_axis);
    if (!t.rows_built || t.built_shifting != t.shifting()) build(t, axles);

    const Fixed zero(0.0);
    const Fixed capacity = clutch_capacity(t);
    CarRow& engine = t.car_rows[0];
    if (engine.present) {
        const Fixed idle = p.engine.idle_rpm * Fixed(0.10471975511965977);
        const Fixed above = ((t.engine[0].speed - idle).max(zero) * p.engine.inertia).min(capacity * h);
        engine.row.lo = -above;
        engine.row.hi = capacity * h;
    }
    const std::int8_t gear = t.state.drivetrain.gear;
    const Fixed ratio = gear == 0 || t.shifting() ? zero : gear_ratio(p, gear).abs();
    for (std::size_t slot = 1; slot < 4; ++slot) {
        CarRow& row = t.car_rows[slot];
        if (!row.present) continue;
        if (row.differential.kind == Differential::Kind::locked) {
            row.row.lo = -unbounded_cap;
            row.row.hi = unbounded_cap;
            continue;
        }
        const Differential& d = row.differential;
        const Fixed ramp = t.clutch_torque < zero ? d.coast_ramp : d.power_ramp;
        const Fixed v = row.row.velocity(t.bodies, t.engine[0].speed);
        const Fixed torque =
            (((ramp * t.clutch_torque.abs()) * ratio) * row.share + d.preload) + d.viscous * v.abs();
        const Fixed limit = torque == unbounded_cap ? torque : torque * h;
        row.row.lo = -limit;
        row.row.hi = limit;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        CarRow& row = t.car_rows[4 + k];
        const Fixed torque = t.brake_torque[k];
        row.present = torque > zero && !t.modifiers.skis[k];
        if (!row.present) continue;
        row.row.lo = -torque * h;
        row.row.hi = torque * h;
    }
}

}  // namespace game::sim::car::step
