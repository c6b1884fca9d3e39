#pragma once
// How tyres grip, roll and sink and how the chassis slides on each kind of
// surface: one record per SurfaceKind, indexed by the kind's value.

#include <array>

#include "game/sim/num/fixed.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::car {

struct SurfaceProps {
    Fixed grip;                 // share
    Fixed side_grip;            // share
    Fixed slip_stiffness;       // share
    Fixed slide_falloff;        // times
    Fixed rolling_resistance;   // coefficient
    Fixed roughness;            // m: height of the surface's bumps
    Fixed roughness_frequency;  // per m
    Fixed chassis_friction;     // friction coefficient of the hull's contacts
    Fixed side_rub;             // friction coefficient
    Fixed soft_depth;           // m: 0 on hard surfaces
    Fixed soft_pressure;        // Pa
    Fixed soft_exponent;
    Fixed soft_grip_loss;      // share
    Fixed soft_stick;          // friction coefficient
    Fixed soft_planing_speed;  // m/s
    Fixed side_dig_in;         // share
    Fixed front_dig_in;        // share
    Fixed coat_grip_loss;      // share
    Fixed coat_shed_length;    // m
    Fixed coat_packed;         // share
    Fixed ski_glide;           // friction coefficient

    friend constexpr bool operator==(const SurfaceProps&, const SurfaceProps&) = default;
};

using SurfaceTable = std::array<SurfaceProps, track::surface_kind_count>;

// The stock car's table.
SurfaceTable stock_surfaces();

void debug_fields(DebugForm& f, const SurfaceProps& p);

}  // namespace game::sim::car
