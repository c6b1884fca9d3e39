#include "game/sim/tuning/knobs.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/materials.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::tuning {

namespace {

using car::CarParams;
using car::Differential;
using car::WheelParams;

// A plain knob over one number of a parameter group.
template <class Group>
struct Field {
    const char* name;
    const char* unit;
    Fixed Group::*member;
    double min;
    double max;
    bool log = false;
};

template <class Group>
void add_fields(KnobTableBuilder& table, Group CarParams::*group, const char* section,
                std::initializer_list<Field<Group>> fields) {
    for (const Field<Group>& f : fields) {
        table.add(Knob{
            .name = f.name,
            .section = section,
            .unit = f.unit,
            .get = [group, member = f.member](const CarParams& p) { return (p.*group).*member; },
            .set = [group, member = f.member](CarParams& p, Fixed v) { (p.*group).*member = v; },
            .min = Fixed(f.min),
            .max = Fixed(f.max),
            .log = f.log,
        });
    }
}

// A list entry, or a stop naming the list when a car has fewer entries than
// the stock car had.
template <class List>
auto& entry(List& list, std::size_t index, const char* what) {
    if (index >= list.size()) {
        common::panic(fmt::format("index {} is out of range for {} of {} entries", index, what, list.size()));
    }
    return list[index];
}

void add_body(KnobTableBuilder& table) {
    table.add(Knob{.name = "mass",
                   .section = "Car body",
                   .unit = "kg",
                   .get = [](const CarParams& p) { return p.mass; },
                   .set = [](CarParams& p, Fixed v) { p.mass = v; },
                   .min = Fixed(500.0),
                   .max = Fixed(6000.0),
                   .log = true});
    // Roll is about the car's z axis, pitch about x, yaw about y.
    const std::array<std::pair<const char*, Fixed Vec3::*>, 3> axes{{
        {"inertia.roll", &Vec3::z},
        {"inertia.pitch", &Vec3::x},
        {"inertia.yaw", &Vec3::y},
    }};
    for (const auto& [name, axis] : axes) {
        table.add(Knob{.name = name,
                       .section = "Car body",
                       .unit = "kg m²",
                       .get = [axis](const CarParams& p) { return p.inertia.*axis; },
                       .set = [axis](CarParams& p, Fixed v) { p.inertia.*axis = v; },
                       .min = Fixed(100.0),
                       .max = Fixed(20000.0),
                       .log = true});
    }
    // Every hull of the body is rounded alike.
    table.add(Knob{.name = "body.rounding",
                   .section = "Car body",
                   .unit = "m",
                   .get = [](const CarParams& p) { return p.hull.radius; },
                   .set =
                       [](CarParams& p, Fixed v) {
                           p.hull.round(v);
                           for (auto& hull : p.extra_hulls) hull.round(v);
                       },
                   .min = Fixed(0.0),
                   .max = Fixed(0.06)});
}

// The knobs of one axle read its first wheel and write both.
void add_axle(KnobTableBuilder& table, const char* axle, const char* section, std::size_t first,
              double axle_z_min, double axle_z_max) {
    const auto name = [axle](std::string_view field) { return fmt::format("wheels.{}.{}", axle, field); };
    const bool front = first == 0;

    table.add(Knob{.name = name("track_half"),
                   .section = section,
                   .unit = "m",
                   .get = [first](const CarParams& p) { return p.wheels[first].hardpoint.x.abs(); },
                   .set =
                       [first](CarParams& p, Fixed v) {
                           for (std::size_t w = first; w < first + 2; ++w) {
                               WheelParams& wheel = p.wheels[w];
                               wheel.hardpoint.x = wheel.side > Fixed(0.0) ? v : -v;
                           }
                       },
                   .min = Fixed(0.5),
                   .max = Fixed(1.3)});
    // The axle's downforce acts over the axle, so it moves along.
    table.add(Knob{.name = name("axle_z"),
                   .section = section,
                   .unit = "m",
                   .get = [first](const CarParams& p) { return p.wheels[first].hardpoint.z; },
                   .set =
                       [first, front](CarParams& p, Fixed v) {
                           p.wheels[first].hardpoint.z = v;
                           p.wheels[first + 1].hardpoint.z = v;
                           (front ? p.aero.downforce_front_z : p.aero.downforce_rear_z) = v;
                       },
                   .min = Fixed(axle_z_min),
                   .max = Fixed(axle_z_max)});
    table.add(Knob{.name = name("strut_top_y"),
                   .section = section,
                   .unit = "m",
                   .get = [first](const CarParams& p) { return p.wheels[first].hardpoint.y; },
                   .set =
                       [first](CarParams& p, Fixed v) {
                           p.wheels[first].hardpoint.y = v;
                           p.wheels[first + 1].hardpoint.y = v;
                       },
                   .min = Fixed(0.0),
                   .max = Fixed(0.9)});

    const std::initializer_list<Field<WheelParams>> fields = {
        {"radius", "m", &WheelParams::radius, 0.2, 0.5},
        {"width", "m", &WheelParams::width, 0.1, 0.6},
        {"inertia", "kg m²", &WheelParams::inertia, 0.3, 6.0},
        {"spring_rate", "N/m", &WheelParams::spring_rate, 20000.0, 400000.0, true},
        {"damper_bump_low", "N s/m", &WheelParams::damper_bump_low, 1000.0, 80000.0, true},
        {"damper_bump_high", "N s/m", &WheelParams::damper_bump_high, 1000.0, 80000.0, true},
        {"damper_rebound_low", "N s/m", &WheelParams::damper_rebound_low, 1000.0, 120000.0, true},
        {"damper_rebound_high", "N s/m", &WheelParams::damper_rebound_high, 1000.0, 120000.0, true},
        {"damper_knee", "m/s", &WheelParams::damper_knee, 0.01, 0.5},
        {"unsprung_mass", "kg", &WheelParams::unsprung_mass, 10.0, 120.0},
        {"tyre_rate", "N/m", &WheelParams::tyre_rate, 100000.0, 6000000.0, true},
        {"tyre_damping", "N s/m", &WheelParams::tyre_damping, 500.0, 60000.0, true},
        {"droop_stop_rate", "N/m", &WheelParams::droop_stop_rate, 10000.0, 3000000.0, true},
        {"rest_length", "m", &WheelParams::rest_length, 0.1, 0.5},
        {"max_compression", "m", &WheelParams::max_compression, 0.05, 0.5},
        {"max_droop", "m", &WheelParams::max_droop, 0.05, 0.6},
        {"bump_stop_range", "m", &WheelParams::bump_stop_range, 0.0, 0.25},
        {"bump_stop_rate", "N/m", &WheelParams::bump_stop_rate, 10000.0, 3000000.0, true},
        {"bump_stop_progressive", "N/m²", &WheelParams::bump_stop_progressive, 100000.0, 60000000.0, true},
        {"bump_stop_damping", "N s/m", &WheelParams::bump_stop_damping, 0.0, 1000000.0},
        {"bump_stop_damping_fade", "m", &WheelParams::bump_stop_damping_fade, 0.0, 0.25},
        {"static_camber", "rad", &WheelParams::static_camber, -0.2, 0.2},
        {"toe", "rad", &WheelParams::toe, -0.05, 0.05},
        {"grip_scale", "x", &WheelParams::grip_scale, 0.5, 2.0},
        {"grip_long", "mu", &WheelParams::grip_long, 0.5, 6.0},
        {"grip_lat", "mu", &WheelParams::grip_lat, 0.5, 6.0},
        {"grip_side", "mu", &WheelParams::grip_side, 0.0, 1.5},
        {"slip_long", "/slip", &WheelParams::slip_long, 3.0, 100.0, true},
        {"slip_lat", "/rad", &WheelParams::slip_lat, 3.0, 100.0, true},
        {"load_sensitivity", "exponent", &WheelParams::load_sensitivity, 0.0, 0.5},
        {"reference_load", "N", &WheelParams::reference_load, 1000.0, 20000.0},
        {"slide_grip", "share", &WheelParams::slide_grip, 0.5, 1.0},
        {"slide_span", "x peak", &WheelParams::slide_span, 1.2, 10.0},
        {"camber_peak", "rad", &WheelParams::camber_peak, -0.1, 0.1},
        {"camber_falloff", "/rad²", &WheelParams::camber_falloff, 0.0, 60.0},
        {"camber_thrust", "share", &WheelParams::camber_thrust, 0.0, 1.0},
    };
    for (const Field<WheelParams>& f : fields) {
        table.add(
            Knob{.name = name(f.name),
                 .section = section,
                 .unit = f.unit,
                 .get = [first, member = f.member](const CarParams& p) { return p.wheels[first].*member; },
                 .set =
                     [first, member = f.member](CarParams& p, Fixed v) {
                         p.wheels[first].*member = v;
                         p.wheels[first + 1].*member = v;
                     },
                 .min = Fixed(f.min),
                 .max = Fixed(f.max),
                 .log = f.log});
    }
}

// One knob per point of the stock curve, named after the point's rpm.
void add_torque_curve(KnobTableBuilder& table, const CarParams& stock) {
    const auto& curve = stock.engine.torque_curve;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const auto rpm = common::saturating_cast<std::int64_t>(std::round(curve[i].rpm.to_f64()));
        table.add(
            Knob{.name = fmt::format("engine.torque_at_{}_rpm", rpm),
                 .section = "Engine",
                 .unit = "N m",
                 .get =
                     [i](const CarParams& p) {
                         return entry(p.engine.torque_curve, i, "the torque curve").torque;
                     },
                 .set = [i](CarParams& p,
                            Fixed v) { entry(p.engine.torque_curve, i, "the torque curve").torque = v; },
                 .min = Fixed(0.0),
                 .max = Fixed(2000.0)});
    }
}

void add_gears(KnobTableBuilder& table, const CarParams& stock) {
    for (std::size_t i = 0; i < stock.drivetrain.gears.size(); ++i) {
        table.add(Knob{.name = fmt::format("drivetrain.gear_{}", i + 1),
                       .section = "Drivetrain",
                       .unit = ":1",
                       .get = [i](const CarParams& p) { return entry(p.drivetrain.gears, i, "the gears"); },
                       .set = [i](CarParams& p, Fixed v) { entry(p.drivetrain.gears, i, "the gears") = v; },
                       .min = Fixed(0.3),
                       .max = Fixed(6.0),
                       .log = true});
        table.add(
            Knob{.name = fmt::format("drivetrain.gear_{}_torque", i + 1),
                 .section = "Drivetrain",
                 .unit = "share",
                 .get =
                     [i](const CarParams& p) {
                         return entry(p.drivetrain.gear_torque, i, "the gear torque shares");
                     },
                 .set = [i](CarParams& p,
                            Fixed v) { entry(p.drivetrain.gear_torque, i, "the gear torque shares") = v; },
                 .min = Fixed(0.1),
                 .max = Fixed(1.0)});
    }
}

// A differential's numbers read 0 unless it slips limitedly; setting one
// makes it limited slip, from all zero when it was open or locked.
void add_differentials(KnobTableBuilder& table) {
    const std::array<std::pair<const char*, Differential car::DrivetrainParams::*>, 3> diffs{{
        {"front_diff", &car::DrivetrainParams::front_diff},
        {"centre_diff", &car::DrivetrainParams::centre_diff},
        {"rear_diff", &car::DrivetrainParams::rear_diff},
    }};
    const std::array<Field<Differential>, 4> numbers{{
        {"preload", "N m", &Differential::preload, 0.0, 500.0},
        {"power_ramp", "share", &Differential::power_ramp, 0.0, 1.0},
        {"coast_ramp", "share", &Differential::coast_ramp, 0.0, 1.0},
        {"viscous", "N m s/rad", &Differential::viscous, 0.0, 50.0},
    }};
    for (const auto& [diff_name, diff] : diffs) {
        for (const Field<Differential>& f : numbers) {
            table.add(Knob{.name = fmt::format("drivetrain.{}.{}", diff_name, f.name),
                           .section = "Drivetrain",
                           .unit = f.unit,
                           .get =
                               [diff, member = f.member](const CarParams& p) {
                                   const Differential& d = p.drivetrain.*diff;
                                   return d.kind == Differential::Kind::limited_slip ? d.*member : Fixed(0.0);
                               },
                           .set =
                               [diff, member = f.member](CarParams& p, Fixed v) {
                                   Differential& d = p.drivetrain.*diff;
                                   if (d.kind != Differential::Kind::limited_slip) {
                                       d = Differential::limited_slip(Fixed(0.0), Fixed(0.0), Fixed(0.0),
                                                                      Fixed(0.0));
                                   }
                                   d.*member = v;
                               },
                           .min = Fixed(f.min),
                           .max = Fixed(f.max)});
        }
    }
}

// The materials' words, sections and ranges come with the materials.
void add_body_materials(KnobTableBuilder& table) {
    using Props = bodies::MaterialProps;
    constexpr std::array<Fixed Props::*, 3> members{&Props::friction, &Props::restitution, &Props::rolling};
    static_assert(members.size() == bodies::material_knobs.size());
    for (std::size_t m = 0; m < bodies::material_count; ++m) {
        const bodies::MaterialInfo& material = bodies::materials[m];
        for (std::size_t n = 0; n < members.size(); ++n) {
            const bodies::MaterialKnob& number = bodies::material_knobs[n];
            table.add(
                Knob{.name = fmt::format("bodies.{}.{}", material.word, number.field),
                     .section = std::string(material.section),
                     .unit = std::string(number.unit),
                     .get = [m, member = members[n]](const CarParams& p) { return p.materials[m].*member; },
                     .set = [m, member = members[n]](CarParams& p, Fixed v) { p.materials[m].*member = v; },
                     .min = Fixed(0.0),
                     .max = Fixed(number.greatest)});
        }
    }
}

void add_surfaces(KnobTableBuilder& table) {
    using Props = car::SurfaceProps;
    const std::array<Field<Props>, 21> numbers{{
        {"grip", "share", &Props::grip, 0.0, 1.5},
        {"side_grip", "share", &Props::side_grip, 0.0, 1.5},
        {"slip_stiffness", "share", &Props::slip_stiffness, 0.1, 1.5},
        {"slide_falloff", "times", &Props::slide_falloff, 0.0, 7.0},
        {"rolling_resistance", "coef", &Props::rolling_resistance, 0.0, 0.4},
        {"roughness", "m", &Props::roughness, 0.0, 0.005},
        {"roughness_frequency", "/m", &Props::roughness_frequency, 0.0, 8.0},
        {"chassis_friction", "mu", &Props::chassis_friction, 0.0, 1.5},
        {"side_rub", "mu", &Props::side_rub, 0.0, 1.5},
        {"ski_glide", "mu", &Props::ski_glide, 0.0, 1.0},
        {"soft_depth", "m", &Props::soft_depth, 0.0, 0.4},
        {"soft_pressure", "Pa", &Props::soft_pressure, 0.0, 400000.0},
        {"soft_exponent", "n", &Props::soft_exponent, 0.2, 3.0},
        {"soft_grip_loss", "share", &Props::soft_grip_loss, 0.0, 0.9},
        {"soft_stick", "mu", &Props::soft_stick, 0.0, 0.5},
        {"soft_planing_speed", "m/s", &Props::soft_planing_speed, 0.0, 40.0},
        {"side_dig_in", "share", &Props::side_dig_in, 0.0, 1.5},
        {"front_dig_in", "share", &Props::front_dig_in, 0.0, 1.5},
        {"coat_grip_loss", "share", &Props::coat_grip_loss, 0.0, 0.9},
        {"coat_shed_length", "m", &Props::coat_shed_length, 0.5, 100.0},
        {"coat_packed", "share", &Props::coat_packed, 0.0, 1.0},
    }};
    for (const track::SurfaceKind kind : track::all_surface_kinds) {
        const std::string_view word = track::surface_name(kind);
        const auto k = static_cast<std::size_t>(kind);
        // The panel says "curb" where the surface is named kerb.
        const std::string section = kind == track::SurfaceKind::Kerb ? std::string("Surface: curb")
                                                                     : fmt::format("Surface: {}", word);
        for (const Field<Props>& f : numbers) {
            table.add(
                Knob{.name = fmt::format("surfaces.{}.{}", word, f.name),
                     .section = section,
                     .unit = f.unit,
                     .get = [k, member = f.member](const CarParams& p) { return p.surfaces[k].*member; },
                     .set = [k, member = f.member](CarParams& p, Fixed v) { p.surfaces[k].*member = v; },
                     .min = Fixed(f.min),
                     .max = Fixed(f.max)});
        }
    }
}

void add_springs(KnobTableBuilder& table) {
    add_fields<SpringParams>(table, &CarParams::spring, "Springs",
                             {{"spring.bump", "m/s", &SpringParams::bump, 0.0, 20.0}});
    const std::array<const char*, 4> levels{"1_level", "2_levels", "3_levels", "4_levels"};
    const std::array<double, 4> lift_max{40.0, 40.0, 45.0, 50.0};
    for (std::size_t i = 0; i < 4; ++i) {
        table.add(Knob{.name = fmt::format("spring.lift_{}", levels[i]),
                       .section = "Springs",
                       .unit = "m/s",
                       .get = [i](const CarParams& p) { return p.spring.lift[i]; },
                       .set = [i](CarParams& p, Fixed v) { p.spring.lift[i] = v; },
                       .min = Fixed(5.0),
                       .max = Fixed(lift_max[i])});
    }
    for (std::size_t i = 0; i < 4; ++i) {
        table.add(Knob{.name = fmt::format("spring.lift_gain_{}", levels[i]),
                       .section = "Springs",
                       .unit = "per m/s",
                       .get = [i](const CarParams& p) { return p.spring.lift_gain[i]; },
                       .set = [i](CarParams& p, Fixed v) { p.spring.lift_gain[i] = v; },
                       .min = Fixed(0.0),
                       .max = Fixed(0.6)});
    }
}

}  // namespace

std::vector<Knob> build_table(const CarParams& stock) {
    KnobTableBuilder table(stock);

    add_body(table);
    add_axle(table, "front", "Front wheels", 0, 0.8, 2.5);
    add_axle(table, "rear", "Rear wheels", 2, -2.5, -0.8);
    add_torque_curve(table, stock);

    using car::EngineParams;
    add_fields<EngineParams>(
        table, &CarParams::engine, "Engine",
        {
            {"engine.friction_a", "N m", &EngineParams::friction_a, 0.0, 60.0},
            {"engine.friction_b", "N m/rpm", &EngineParams::friction_b, 0.0, 0.01},
            {"engine.inertia", "kg m²", &EngineParams::inertia, 0.01, 0.5, true},
            {"engine.idle_rpm", "rpm", &EngineParams::idle_rpm, 500.0, 5000.0},
            {"engine.limiter_rpm", "rpm", &EngineParams::limiter_rpm, 5000.0, 25000.0},
            {"engine.limiter_soft_rpm", "rpm", &EngineParams::limiter_soft_rpm, 50.0, 3000.0},
        });
    add_gears(table, stock);

    using car::DrivetrainParams;
    add_fields<DrivetrainParams>(
        table, &CarParams::drivetrain, "Drivetrain",
        {
            {"drivetrain.reverse_ratio", ":1", &DrivetrainParams::reverse_ratio, 1.0, 12.0},
            {"drivetrain.final_drive", ":1", &DrivetrainParams::final_drive, 2.0, 15.0},
            {"drivetrain.front_split", "share", &DrivetrainParams::front_split, 0.0, 1.0},
            {"drivetrain.clutch_max_torque", "N m", &DrivetrainParams::clutch_max_torque, 100.0, 6000.0,
             true},
            {"drivetrain.efficiency", "share", &DrivetrainParams::efficiency, 0.5, 1.0},
            {"drivetrain.shift_time", "s", &DrivetrainParams::shift_time, 0.0, 0.5},
        });
    add_differentials(table);

    using car::BrakeParams;
    add_fields<BrakeParams>(
        table, &CarParams::brakes, "Brakes",
        {
            {"brakes.max_torque_total", "N m", &BrakeParams::max_torque_total, 1000.0, 60000.0, true},
            {"brakes.bias_front", "share", &BrakeParams::bias_front, 0.0, 1.0},
            {"brakes.handbrake_torque", "N m", &BrakeParams::handbrake_torque, 0.0, 30000.0},
            {"brakes.air_steadying", "1/s", &BrakeParams::air_steadying, 0.0, 10.0},
        });

    using car::AeroParams;
    add_fields<AeroParams>(
        table, &CarParams::aero, "Aero",
        {
            {"aero.drag_cda", "m²", &AeroParams::drag_cda, 0.0, 3.0},
            {"aero.side_cda", "m²", &AeroParams::side_cda, 0.0, 12.0},
            {"aero.downforce_front_cla", "m²", &AeroParams::downforce_front_cla, 0.0, 15.0},
            {"aero.downforce_rear_cla", "m²", &AeroParams::downforce_rear_cla, 0.0, 15.0},
            {"aero.brake_downforce_cla", "m²", &AeroParams::brake_downforce_cla, 0.0, 30.0},
            {"aero.ground_downforce", "times", &AeroParams::ground_downforce, 1.0, 4.0},
            {"aero.roof_down_fade", "sine", &AeroParams::roof_down_fade, 0.01, 1.0},
            {"aero.ground_effect_reach", "m", &AeroParams::ground_effect_reach, 0.1, 10.0},
            {"aero.drag_height", "m", &AeroParams::drag_height, -0.5, 0.5},
            {"aero.pitch_damping", "N m s²/m", &AeroParams::pitch_damping, 0.0, 500.0},
            {"aero.roll_damping", "N m s²/m", &AeroParams::roll_damping, 0.0, 500.0},
        });

    using car::SteeringParams;
    add_fields<SteeringParams>(table, &CarParams::steering, "Steering",
                               {
                                   {"steering.max_angle", "rad", &SteeringParams::max_angle, 0.1, 1.0},
                                   {"steering.ackermann", "share", &SteeringParams::ackermann, 0.0, 1.5},
                               });

    add_body_materials(table);

    using car::BodySolverParams;
    add_fields<BodySolverParams>(
        table, &CarParams::body_solver, "Bodies: solver",
        {
            {"body_solver.contact_margin", "m", &BodySolverParams::contact_margin, 0.0, 0.1},
            {"body_solver.contact_max_push", "m/s", &BodySolverParams::contact_max_push, 0.1, 10.0},
            {"body_solver.mover_push", "m/s2", &BodySolverParams::mover_push, 50.0, 5000.0},
            {"body_solver.bounce_from", "m/s", &BodySolverParams::bounce_from, 0.0, 5.0},
            {"body_solver.wake_margin", "m", &BodySolverParams::wake_margin, 0.0, 5.0},
            {"body_solver.sleep_speed", "m/s", &BodySolverParams::sleep_speed, 0.0, 0.5},
            {"body_solver.sleep_spin", "rad/s", &BodySolverParams::sleep_spin, 0.0, 0.5},
            {"body_solver.wake_speed", "m/s", &BodySolverParams::wake_speed, 0.0, 1.0},
        });

    using car::BodyFluidParams;
    add_fields<BodyFluidParams>(
        table, &CarParams::body_fluids, "Bodies: water and wind",
        {
            {"body_fluids.water_drag", "cd", &BodyFluidParams::water_drag, 0.0, 3.0},
            {"body_fluids.water_damping", "/s", &BodyFluidParams::water_damping, 0.0, 10.0},
            {"body_fluids.water_heave_damping", "/s", &BodyFluidParams::water_heave_damping, 0.0, 20.0},
            {"body_fluids.water_spin_damping", "/s", &BodyFluidParams::water_spin_damping, 0.0, 20.0},
            {"body_fluids.air_drag", "cd", &BodyFluidParams::air_drag, 0.0, 3.0},
        });

    add_surfaces(table);

    add_fields<WaterParams>(
        table, &CarParams::water, "Water",
        {
            {"water.wheel_drag", "cd", &WaterParams::wheel_drag, 0.0, 1.5},
            {"water.body_drag", "cd", &WaterParams::body_drag, 0.0, 1.5},
            {"water.wet_grip", "share", &WaterParams::wet_grip, 0.05, 1.0},
            {"water.planing_lift", "cl", &WaterParams::planing_lift, 0.0, 0.3},
            {"water.planing_depth", "m", &WaterParams::planing_depth, 0.02, 0.5},
            {"water.planing_heave_drag", "cd", &WaterParams::planing_heave_drag, 0.0, 4.0},
            {"water.tyre_planing_lift", "cl", &WaterParams::tyre_planing_lift, 0.0, 1.0},
            {"water.planing_bounce", "share", &WaterParams::planing_bounce, 0.0, 1.0},
            {"water.wheel_side_drag", "cd", &WaterParams::wheel_side_drag, 0.0, 4.0},
        });

    using car::SoftGroundParams;
    add_fields<SoftGroundParams>(
        table, &CarParams::soft, "Soft ground",
        {
            {"soft.tyre_patch_length", "m", &SoftGroundParams::tyre_patch_length, 0.05, 1.0},
            {"soft.ski_width", "m", &SoftGroundParams::ski_width, 0.05, 0.6},
            {"soft.ski_length", "m", &SoftGroundParams::ski_length, 0.3, 3.0},
            {"soft.relax_length", "m", &SoftGroundParams::relax_length, 0.1, 20.0},
            {"soft.creep_speed", "m/s", &SoftGroundParams::creep_speed, 0.0, 5.0},
            {"soft.dig_in_speed", "m/s", &SoftGroundParams::dig_in_speed, 0.05, 10.0},
            {"soft.coat_pick_length", "m", &SoftGroundParams::coat_pick_length, 0.1, 30.0},
            {"soft.coat_wear_length", "m", &SoftGroundParams::coat_wear_length, 1.0, 200.0},
            {"soft.coat_wash_length", "m", &SoftGroundParams::coat_wash_length, 0.5, 50.0},
            {"soft.planing_swing", "share", &SoftGroundParams::planing_swing, 0.0, 1.0},
        });

    using car::SkiParams;
    add_fields<SkiParams>(table, &CarParams::ski, "Skis",
                          {
                              {"ski.edge_grip", "mu", &SkiParams::edge_grip, 0.5, 5.0},
                              {"ski.edge_stiffness", "1/rad", &SkiParams::edge_stiffness, 4.0, 60.0},
                              {"ski.water_lift", "m", &SkiParams::water_lift, 0.0, 3.0},
                              {"ski.water_draught", "m", &SkiParams::water_draught, 0.01, 0.5},
                              {"ski.water_edge_grip", "mu", &SkiParams::water_edge_grip, 0.0, 3.0},
                              {"ski.water_damping", "ratio", &SkiParams::water_damping, 0.1, 4.0},
                              {"ski.skid_grip", "ratio", &SkiParams::skid_grip, 0.0, 6.0},
                              {"ski.skid_span", "tan", &SkiParams::skid_span, 0.01, 1.0},
                          });

    add_springs(table);

    add_fields<SurfaceMotionParams>(
        table, &CarParams::surface_motion, "Conveyors and bumpers",
        {
            {"conveyor.speed", "m/s", &SurfaceMotionParams::conveyor_speed, 0.0, 30.0},
            {"conveyor.slow_speed", "m/s", &SurfaceMotionParams::conveyor_slow_speed, 0.0, 60.0},
            {"conveyor.grip", "ratio", &SurfaceMotionParams::conveyor_grip, 0.05, 1.5},
            {"conveyor.pull", "share", &SurfaceMotionParams::conveyor_pull, 0.0, 4.0},
            {"bumper.kick", "m/s", &SurfaceMotionParams::bumper_kick, 0.0, 25.0},
            {"bumper.restitution", "ratio", &SurfaceMotionParams::bumper_restitution, 0.0, 1.2},
        });

    return std::move(table).finish();
}

const std::vector<Knob>& knobs() {
    // A function-local static is built once, and concurrent first callers
    // wait for that build.
    static const std::vector<Knob> table = build_table(CarParams::gt_v10());
    return table;
}

std::vector<std::reference_wrapper<const Knob>> changed(const CarParams& params) {
    std::vector<std::reference_wrapper<const Knob>> out;
    for (const Knob& knob : knobs()) {
        if (!(knob.get(params) == knob.stock)) out.emplace_back(knob);
    }
    return out;
}

}  // namespace game::sim::tuning
