// The debug forms of the parameter groups that spawning's checks print.

#include "game/sim/car/params.hpp"
#include "game/sim/debug_form.hpp"

namespace game::sim::car {

void debug_fields(DebugForm& f, const WheelParams& p) {
    f.record("WheelParams")
        .field("hardpoint", p.hardpoint)
        .field("side", p.side)
        .field("steerable", p.steerable)
        .field("driven", p.driven)
        .field("radius", p.radius)
        .field("width", p.width)
        .field("inertia", p.inertia)
        .field("spring_rate", p.spring_rate)
        .field("damper_bump_low", p.damper_bump_low)
        .field("damper_bump_high", p.damper_bump_high)
        .field("damper_rebound_low", p.damper_rebound_low)
        .field("damper_rebound_high", p.damper_rebound_high)
        .field("damper_knee", p.damper_knee)
        .field("unsprung_mass", p.unsprung_mass)
        .field("tyre_rate", p.tyre_rate)
        .field("tyre_damping", p.tyre_damping)
        .field("droop_stop_rate", p.droop_stop_rate)
        .field("rest_length", p.rest_length)
        .field("max_compression", p.max_compression)
        .field("max_droop", p.max_droop)
        .field("bump_stop_range", p.bump_stop_range)
        .field("bump_stop_rate", p.bump_stop_rate)
        .field("bump_stop_progressive", p.bump_stop_progressive)
        .field("bump_stop_damping", p.bump_stop_damping)
        .field("bump_stop_damping_fade", p.bump_stop_damping_fade)
        .field("static_camber", p.static_camber)
        .field("toe", p.toe)
        .field("grip_scale", p.grip_scale)
        .field("grip_long", p.grip_long)
        .field("grip_lat", p.grip_lat)
        .field("grip_side", p.grip_side)
        .field("slip_long", p.slip_long)
        .field("slip_lat", p.slip_lat)
        .field("load_sensitivity", p.load_sensitivity)
        .field("reference_load", p.reference_load)
        .field("slide_grip", p.slide_grip)
        .field("slide_span", p.slide_span)
        .field("camber_peak", p.camber_peak)
        .field("camber_falloff", p.camber_falloff)
        .field("camber_thrust", p.camber_thrust)
        .end();
}

void debug_fields(DebugForm& f, const SkiParams& p) {
    f.record("SkiParams")
        .field("edge_grip", p.edge_grip)
        .field("edge_stiffness", p.edge_stiffness)
        .field("water_lift", p.water_lift)
        .field("water_draught", p.water_draught)
        .field("water_edge_grip", p.water_edge_grip)
        .field("water_damping", p.water_damping)
        .field("skid_grip", p.skid_grip)
        .field("skid_span", p.skid_span)
        .end();
}

void debug_fields(DebugForm& f, const SoftGroundParams& p) {
    f.record("SoftGroundParams")
        .field("tyre_patch_length", p.tyre_patch_length)
        .field("ski_width", p.ski_width)
        .field("ski_length", p.ski_length)
        .field("relax_length", p.relax_length)
        .field("creep_speed", p.creep_speed)
        .field("dig_in_speed", p.dig_in_speed)
        .field("coat_pick_length", p.coat_pick_length)
        .field("coat_wear_length", p.coat_wear_length)
        .field("coat_wash_length", p.coat_wash_length)
        .field("planing_swing", p.planing_swing)
        .end();
}

}  // namespace game::sim::car
