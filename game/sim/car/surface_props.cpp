#include "game/sim/car/surface_props.hpp"

#include "game/sim/debug_form.hpp"

namespace game::sim::car {

namespace {

// One row per property, one column per surface kind in value order: asphalt,
// concrete, kerb, dirt, gravel, grass, turf, sand, ice, snow, metal, wood,
// plastic, wall, mud.
using Row = std::array<double, track::surface_kind_count>;
constexpr Row grip = {1, 0.98, 0.79, 0.47, 0.42, 0.3, 0.34, 0.37, 0.15, 0.21, 0.6, 0.85, 0.7, 0.15, 0.26};
constexpr Row slip_stiffness = {1, 1, 0.8, 0.31, 0.28, 0.2, 0.26, 0.25, 0.15, 0.14, 0.6, 0.85, 0.7, 1, 0.17};
constexpr Row slide_falloff = {1, 1, 1, 0.5, 0, 0, 0.5, 0, 5, 2.5, 1, 1, 1, 1, 1};
constexpr Row rolling_resistance = {0.018, 0.017, 0.02, 0.05,  0.04,  0.08,  0.05, 0.25,
                                    0.008, 0.04,  0.01, 0.012, 0.012, 0.012, 0.12};
constexpr Row roughness = {0, 0.0006, 0.0006, 0.0025, 0.0022, 0.002, 0.0008, 0.002,
                           0, 0.0016, 0.0008, 0.001,  0.0004, 0,     0.0025};
constexpr Row roughness_frequency = {0, 0.35, 1.5, 1.6, 1.4, 2, 1, 0.8, 0, 0.6, 4, 0.9, 3, 0, 1.2};
constexpr Row chassis_friction = {0.7,  0.7, 0.5, 0.7, 0.8,  0.7,  0.7, 0.9,
                                  0.08, 0.4, 0.4, 0.5, 0.35, 0.25, 0.7};
constexpr Row side_rub = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3, 0};
constexpr Row soft_depth = {0, 0, 0, 0, 0.04, 0.1, 0.012, 0.03, 0, 0.05, 0, 0, 0, 0, 0.12};
constexpr Row soft_pressure = {0, 0, 0, 0, 250000, 2000, 2000, 130000, 0, 80000, 0, 0, 0, 0, 40000};
constexpr Row soft_exponent = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1.6, 1, 1, 1, 1, 0.8};
constexpr Row soft_grip_loss = {0, 0, 0, 0, 0.45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.35};
constexpr Row soft_stick = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2};
constexpr Row soft_planing_speed = {0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 17};
constexpr Row side_dig_in = {0, 0, 0, 0.1, 0.35, 0.35, 0.25, 0.3, 0, 0.2, 0, 0, 0, 0, 0.45};
constexpr Row front_dig_in = {0, 0, 0, 0.05, 0.2, 0.15, 0.1, 0.15, 0, 0, 0, 0, 0, 0, 0.3};
constexpr Row coat_grip_loss = {0, 0, 0, 0, 0, 0.05, 0, 0, 0, 0.2, 0, 0, 0, 0, 0.3};
constexpr Row coat_shed_length = {1, 1, 1, 1, 1, 6, 1, 1, 1, 10, 1, 1, 1, 1, 25};
constexpr Row coat_packed = {0, 0, 0, 0, 0, 0.05, 0, 0, 0, 0, 0, 0, 0, 0, 0.35};
constexpr Row ski_glide = {0.7, 0.7, 0.45, 0.5, 0.55, 0.35, 0.3, 0.4, 0.02, 0.05, 0.42, 0.3, 0.5, 0.45, 0.3};

}  // namespace

SurfaceTable stock_surfaces() {
    SurfaceTable table{};
    for (std::size_t k = 0; k < track::surface_kind_count; ++k) {
        table[k] = {
            Fixed(grip[k]),
            Fixed(grip[k]),  // side grip equals grip on every stock surface
            Fixed(slip_stiffness[k]),
            Fixed(slide_falloff[k]),
            Fixed(rolling_resistance[k]),
            Fixed(roughness[k]),
            Fixed(roughness_frequency[k]),
            Fixed(chassis_friction[k]),
            Fixed(side_rub[k]),
            Fixed(soft_depth[k]),
            Fixed(soft_pressure[k]),
            Fixed(soft_exponent[k]),
            Fixed(soft_grip_loss[k]),
            Fixed(soft_stick[k]),
            Fixed(soft_planing_speed[k]),
            Fixed(side_dig_in[k]),
            Fixed(front_dig_in[k]),
            Fixed(coat_grip_loss[k]),
            Fixed(coat_shed_length[k]),
            Fixed(coat_packed[k]),
            Fixed(ski_glide[k]),
        };
    }
    return table;
}

void debug_fields(DebugForm& f, const SurfaceProps& p) {
    f.record("SurfaceProps")
        .field("grip", p.grip)
        .field("side_grip", p.side_grip)
        .field("slip_stiffness", p.slip_stiffness)
        .field("slide_falloff", p.slide_falloff)
        .field("rolling_resistance", p.rolling_resistance)
        .field("roughness", p.roughness)
        .field("roughness_frequency", p.roughness_frequency)
        .field("chassis_friction", p.chassis_friction)
        .field("side_rub", p.side_rub)
        .field("soft_depth", p.soft_depth)
        .field("soft_pressure", p.soft_pressure)
        .field("soft_exponent", p.soft_exponent)
        .field("soft_grip_loss", p.soft_grip_loss)
        .field("soft_stick", p.soft_stick)
        .field("soft_planing_speed", p.soft_planing_speed)
        .field("side_dig_in", p.side_dig_in)
        .field("front_dig_in", p.front_dig_in)
        .field("coat_grip_loss", p.coat_grip_loss)
        .field("coat_shed_length", p.coat_shed_length)
        .field("coat_packed", p.coat_packed)
        .field("ski_glide", p.ski_glide)
        .end();
}

}  // namespace game::sim::car
