#pragma once
// Every parameter of the one car: body, wheels and suspension, tyres, engine,
// drivetrain, brakes, aerodynamics, steering, the collision hulls, the
// surface and body-material tables, and what skis, water, soft ground,
// springs, belts and bumpers do to it. Plain data: copies are deep, equality
// is exact field by field (so 0 equals −0, and one ulp makes a difference).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/bodies/materials.hpp"
#include "game/sim/car/hull.hpp"
#include "game/sim/car/surface_props.hpp"
#include "game/sim/environment/spring_params.hpp"
#include "game/sim/environment/surface_motion_params.hpp"
#include "game/sim/environment/water_params.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::car {

inline constexpr Fixed gravity{9.81};  // m/s²

struct WheelParams {
    Vec3 hardpoint;  // top of the strut, car axes
    Fixed side;      // +1 or −1: which side the wheel is on
    bool steerable = false;
    bool driven = false;
    Fixed radius;                  // m
    Fixed width;                   // m
    Fixed inertia;                 // kg m²: wheel and tyre spin
    Fixed spring_rate;             // N/m
    Fixed damper_bump_low;         // N s/m
    Fixed damper_bump_high;        // N s/m
    Fixed damper_rebound_low;      // N s/m
    Fixed damper_rebound_high;     // N s/m
    Fixed damper_knee;             // m/s
    Fixed unsprung_mass;           // kg
    Fixed tyre_rate;               // N/m
    Fixed tyre_damping;            // N s/m
    Fixed droop_stop_rate;         // N/m
    Fixed rest_length;             // m
    Fixed max_compression;         // m
    Fixed max_droop;               // m
    Fixed bump_stop_range;         // m
    Fixed bump_stop_rate;          // N/m
    Fixed bump_stop_progressive;   // N/m²
    Fixed bump_stop_damping;       // N s/m
    Fixed bump_stop_damping_fade;  // m
    Fixed static_camber;           // rad
    Fixed toe;                     // rad
    Fixed grip_scale;
    Fixed grip_long;
    Fixed grip_lat;
    Fixed grip_side;
    Fixed slip_long;  // per unit slip
    Fixed slip_lat;   // per rad
    Fixed load_sensitivity;
    Fixed reference_load;  // N
    Fixed slide_grip;
    Fixed slide_span;
    Fixed camber_peak;     // rad
    Fixed camber_falloff;  // per rad²
    Fixed camber_thrust;

    friend constexpr bool operator==(const WheelParams&, const WheelParams&) = default;
};

struct TorquePoint {
    Fixed rpm;
    Fixed torque;  // N m

    friend constexpr bool operator==(const TorquePoint&, const TorquePoint&) = default;
};

struct EngineParams {
    std::vector<TorquePoint> torque_curve;  // rpm strictly ascending
    Fixed friction_a;                       // N m
    Fixed friction_b;                       // N m per rpm
    Fixed inertia;                          // kg m²
    Fixed idle_rpm;
    Fixed limiter_rpm;
    Fixed limiter_soft_rpm;

    friend bool operator==(const EngineParams&, const EngineParams&) = default;
};

struct Differential {
    enum class Kind : std::uint8_t { open = 0, locked = 1, limited_slip = 2 };

    Kind kind = Kind::open;
    // The limited-slip kind's numbers; the other kinds carry none.
    Fixed preload;     // N m
    Fixed power_ramp;  // share, while the engine drives
    Fixed coast_ramp;  // share, while it brakes
    Fixed viscous;     // N m s/rad

    static Differential limited_slip(Fixed preload, Fixed power_ramp, Fixed coast_ramp, Fixed viscous) {
        return {Kind::limited_slip, preload, power_ramp, coast_ramp, viscous};
    }

    friend constexpr bool operator==(const Differential& a, const Differential& b) {
        if (a.kind != b.kind) return false;
        if (a.kind != Kind::limited_slip) return true;
        return a.preload == b.preload && a.power_ramp == b.power_ramp && a.coast_ramp == b.coast_ramp &&
               a.viscous == b.viscous;
    }
};

struct DrivetrainParams {
    // 2: the drive torque is split between the axles by front_split; any
    // other value gives every driven wheel an equal share.
    std::uint8_t layout = 0;
    std::vector<Fixed> gears;  // forward ratios, one to nine
    Fixed reverse_ratio;
    Fixed final_drive;
    Differential front_diff;
    Differential rear_diff;
    Differential centre_diff;
    Fixed front_split;        // share of the drive torque sent to the front axle
    Fixed clutch_max_torque;  // N m
    Fixed efficiency;
    Fixed shift_time;                // s
    std::vector<Fixed> gear_torque;  // per forward gear, its torque share

    friend bool operator==(const DrivetrainParams&, const DrivetrainParams&) = default;
};

struct BrakeParams {
    Fixed max_torque_total;  // N m
    Fixed bias_front;
    Fixed handbrake_torque;  // N m
    Fixed air_steadying;     // per second

    friend constexpr bool operator==(const BrakeParams&, const BrakeParams&) = default;
};

struct AeroParams {
    Fixed drag_cda;             // m²
    Fixed side_cda;             // m²
    Fixed downforce_front_cla;  // m²
    Fixed downforce_rear_cla;   // m²
    Fixed downforce_front_z;    // m
    Fixed downforce_rear_z;     // m
    Fixed drag_height;          // m
    Fixed pitch_damping;        // N m s²/m
    Fixed roll_damping;         // N m s²/m
    Fixed brake_downforce_cla;  // m²
    Fixed ground_downforce;     // factor
    Fixed roof_down_fade;       // sine of an angle, 0.01 to 1
    Fixed ground_effect_reach;  // m, at least 0.1

    friend constexpr bool operator==(const AeroParams&, const AeroParams&) = default;
};

struct SteeringParams {
    Fixed max_angle;  // rad
    Fixed ackermann;

    friend constexpr bool operator==(const SteeringParams&, const SteeringParams&) = default;
};

struct BodySolverParams {
    Fixed contact_margin;    // m
    Fixed contact_max_push;  // m/s
    Fixed mover_push;        // m/s²
    Fixed bounce_from;       // m/s
    Fixed wake_margin;       // m
    Fixed sleep_speed;       // m/s
    Fixed sleep_spin;        // rad/s
    Fixed wake_speed;        // m/s

    friend constexpr bool operator==(const BodySolverParams&, const BodySolverParams&) = default;
};

struct BodyFluidParams {
    Fixed water_drag;
    Fixed water_damping;        // per second
    Fixed water_heave_damping;  // per second
    Fixed water_spin_damping;   // per second
    Fixed air_drag;

    friend constexpr bool operator==(const BodyFluidParams&, const BodyFluidParams&) = default;
};

struct SkiParams {
    Fixed edge_grip;
    Fixed edge_stiffness;  // per rad
    Fixed water_lift;      // m
    Fixed water_draught;   // m
    Fixed water_edge_grip;
    Fixed water_damping;  // ratio
    Fixed skid_grip;      // ratio
    Fixed skid_span;      // tangent

    friend constexpr bool operator==(const SkiParams&, const SkiParams&) = default;
};

struct SoftGroundParams {
    Fixed tyre_patch_length;  // m
    Fixed ski_width;          // m
    Fixed ski_length;         // m
    Fixed relax_length;       // m
    Fixed creep_speed;        // m/s
    Fixed dig_in_speed;       // m/s
    Fixed coat_pick_length;   // m
    Fixed coat_wear_length;   // m
    Fixed coat_wash_length;   // m
    Fixed planing_swing;

    friend constexpr bool operator==(const SoftGroundParams&, const SoftGroundParams&) = default;
};

struct CarParams {
    std::string name;                     // the car's identity
    Fixed mass;                           // kg, sprung body
    Vec3 inertia;                         // kg m² about x (pitch), y (yaw), z (roll)
    std::array<WheelParams, 4> wheels{};  // 0 front +x, 1 front −x, 2 rear +x, 3 rear −x
    EngineParams engine;
    DrivetrainParams drivetrain;
    BrakeParams brakes;
    AeroParams aero;
    SteeringParams steering;
    Hull hull;  // the main body hull
    std::vector<Hull> extra_hulls;
    Vec3 body_half_size;                                                    // half the box around all hulls
    SurfaceTable surfaces{};                                                // indexed by SurfaceKind
    std::array<bodies::MaterialProps, bodies::material_count> materials{};  // indexed by body material
    BodySolverParams body_solver;
    BodyFluidParams body_fluids;
    WaterParams water;
    SkiParams ski;
    SoftGroundParams soft;
    SpringParams spring;
    SurfaceMotionParams surface_motion;

    // The stock car; every call builds the same value.
    static CarParams gt_v10();

    // The componentwise maximum of the high corners of every hull.
    Vec3 body_max() const;

    friend bool operator==(const CarParams&, const CarParams&) = default;
};

void debug_fields(DebugForm& f, const WheelParams& p);
void debug_fields(DebugForm& f, const SkiParams& p);
void debug_fields(DebugForm& f, const SoftGroundParams& p);

}  // namespace game::sim::car
