#include "game/sim/car/param_checks.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/debug_form.hpp"

namespace game::sim::car {

namespace {

// Written so that a value that is not a number fails them as well.
bool positive(Fixed x) {
    return x > Fixed(0.0);
}
bool not_negative(Fixed x) {
    return x >= Fixed(0.0);
}

void require(bool holds, std::string_view message) {
    if (!holds) common::panic(message);
}

void check_surface_motion(const SurfaceMotionParams& m) {
    require(positive(m.conveyor_grip) && not_negative(m.conveyor_pull),
            "a conveyor belt needs a grip, and a pull that is not negative: " + m.debug());
    require(
        not_negative(m.conveyor_speed) && not_negative(m.bumper_kick) && not_negative(m.bumper_restitution),
        "conveyor and bumper speeds must not be negative: " + m.debug());
}

void check_spring(const SpringParams& s) {
    bool lifts = true;
    for (const Fixed lift : s.lift) lifts = lifts && positive(lift);
    require(not_negative(s.bump) && lifts,
            "spring pushes must not be negative and a big spring must lift: " + debug_text(s));
}

void check_ski(const SkiParams& s) {
    require(positive(s.water_draught) && not_negative(s.water_lift) && positive(s.water_damping),
            "a ski on water needs a draught, a lift and damping that are not negative: " + debug_text(s));
    require(positive(s.skid_span) && not_negative(s.skid_grip),
            "a ski needs a skid span to fall over and a skid that is not negative: " + debug_text(s));
}

void check_soft(const SoftGroundParams& s) {
    const bool lengths = positive(s.tyre_patch_length) && positive(s.ski_width) && positive(s.ski_length) &&
                         positive(s.relax_length) && positive(s.dig_in_speed) &&
                         positive(s.coat_pick_length) && positive(s.coat_wear_length) &&
                         positive(s.coat_wash_length);
    require(
        lengths && not_negative(s.creep_speed),
        "soft ground needs footprints, a relax length, a dig-in speed and coat lengths: " + debug_text(s));
}

void check_surfaces(const SurfaceTable& surfaces) {
    for (std::size_t k = 0; k < surfaces.size(); ++k) {
        const SurfaceProps& p = surfaces[k];
        if (not_negative(p.soft_depth) && not_negative(p.soft_pressure) && positive(p.soft_exponent))
            continue;
        common::panic(fmt::format(
            "{}: a soft layer needs a depth and a pressure that are not negative and a positive exponent: {}",
            track::debug_name(static_cast<track::SurfaceKind>(k)), debug_text(p)));
    }
}

void check_water(const WaterParams& w) {
    require(not_negative(w.wheel_drag) && not_negative(w.body_drag),
            "water drag must not be negative: " + w.debug());
    require(not_negative(w.planing_lift) && positive(w.planing_depth) && not_negative(w.planing_heave_drag),
            "planing lift and heave drag must not be negative and its depth must be positive: " + w.debug());
    require(positive(w.wet_grip), "a tyre under water must keep some grip: " + w.debug());
}

void check_body(const CarParams& p) {
    require(positive(p.mass), "car mass must be positive");
    require(p.aero.ground_effect_reach >= Fixed(0.1),
            "ground_effect_reach divides the distance to the road, at least 0.1 m: " +
                p.aero.ground_effect_reach.display());
    require(p.aero.roof_down_fade <= Fixed(1.0) && p.aero.roof_down_fade >= Fixed(0.01),
            "roof_down_fade is the sine of an angle, 0.01 to 1: " + p.aero.roof_down_fade.display());
    require(positive(p.inertia.x) && positive(p.inertia.y) && positive(p.inertia.z),
            "inertia must be positive");
}

void check_driveline(const CarParams& p) {
    const std::vector<TorquePoint>& curve = p.engine.torque_curve;
    require(curve.size() >= 2, "torque curve needs at least two points");
    for (std::size_t i = 1; i < curve.size(); ++i)
        require(curve[i].rpm > curve[i - 1].rpm, "torque curve rpm must ascend");
    const std::size_t gears = p.drivetrain.gears.size();
    require(gears >= 1 && gears <= 9, "one to nine forward gears");
    require(p.drivetrain.gear_torque.size() == gears, "one torque share a forward gear");
}

void check_wheels(const CarParams& p) {
    for (const WheelParams& w : p.wheels) {
        require(positive(w.radius) && positive(w.inertia) && positive(w.spring_rate),
                "bad wheel params " + debug_text(w));
    }
    for (const WheelParams& w : p.wheels)
        require(w.side == Fixed(1.0) || w.side == Fixed(-1.0), "wheel side must be ±1");
    bool driven = false;
    for (const WheelParams& w : p.wheels) driven = driven || w.driven;
    require(driven, "no driven wheels");

    for (std::size_t i = 0; i < p.wheels.size(); ++i) {
        const WheelParams& w = p.wheels[i];
        const auto fail = [i](const char* text) { common::panic(fmt::format(fmt::runtime(text), i)); };
        if (!positive(w.unsprung_mass) || !positive(w.tyre_rate)) fail("wheel {} needs mass and a tyre");
        if (!positive(w.grip_long) || !positive(w.grip_lat)) fail("wheel {} needs tread friction");
        if (!positive(w.slip_long) || !positive(w.slip_lat)) fail("wheel {} needs slip stiffness");
        if (!(not_negative(w.load_sensitivity) && w.load_sensitivity < Fixed(1.0)) ||
            !positive(w.reference_load)) {
            fail("wheel {} needs a load sensitivity from 0 to under 1 and a reference load");
        }
        if (!(positive(w.slide_grip) && w.slide_grip <= Fixed(1.0)) || !(w.slide_span > Fixed(1.0))) {
            fail("wheel {} needs a slide grip above 0 and at most 1, and a slide span over 1");
        }
        if (!not_negative(w.camber_falloff) || !not_negative(w.camber_thrust)) {
            fail("wheel {} needs a camber falloff and thrust that are not negative");
        }
    }
}

}  // namespace

void check_params(const CarParams& p) {
    check_surface_motion(p.surface_motion);
    check_spring(p.spring);
    check_ski(p.ski);
    check_soft(p.soft);
    check_surfaces(p.surfaces);
    check_water(p.water);
    check_body(p);
    check_driveline(p);
    check_wheels(p);
}

}  // namespace game::sim::car
