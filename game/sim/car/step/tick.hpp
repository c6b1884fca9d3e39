#pragma once
// The car step's frame of one tick: what the per-tick preparation fixes, what
// the substeps carry from one to the next, and the phases that work on it.
// Lives on the stepping thread's stack; nothing here outlives the tick.

#include <array>
#include <cstdint>
#include <span>

#include "game/sim/car/step/drivetrain.hpp"
#include "game/sim/car/step/links.hpp"
#include "game/sim/car/step/rows.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/row.hpp"

namespace game::sim::car::step {

inline constexpr Fixed substep_length{0.00125};                // s
inline constexpr Fixed half_substep{0.000625};                 // s
inline constexpr Fixed h = substep_length;                     // as the equations write it
inline constexpr Fixed tick_length{0.005};                     // s
inline constexpr Fixed unbounded_cap = solver::row_unbounded;  // 2^31
inline constexpr Fixed tiny_length{5.960464477539063e-8};      // 2^-24
inline const Vec3 x_axis{Fixed(1.0), Fixed(0.0), Fixed(0.0)};
inline const Vec3 y_axis{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
inline const Vec3 z_axis{Fixed(0.0), Fixed(0.0), Fixed(1.0)};

struct Tick {
    const CarParams& params;
    CarState& state;
    const CarInput& input;
    const Surroundings& world;
    const Modifiers& modifiers;
    Dynamics* dynamics;
    Scratch& scratch;

    std::array<solver::Body, 5> bodies{};
    std::array<solver::Spinner, 1> engine{};

    // Fixed for the tick.
    Fixed inv_engine_inertia{};
    Fixed clutch_share{};
    std::array<Fixed, 4> drive_shares{};
    std::array<Fixed, 4> brake_shares{};
    Fixed brake_input{};
    Fixed handbrake_torque{};
    std::array<Fixed, 4> travel_low{};
    std::array<Fixed, 4> travel_high{};
    Fixed air_front{};
    Fixed air_rear{};
    Fixed air_brake{};
    Fixed ground_gain{};
    Fixed steadying{};
    Fixed water_drag{};
    Fixed water_side_drag{};
    Fixed water_lift{};
    Vec3 mean_ground_velocity{};
    std::array<Vec3, 4> wheel_belt{};
    Vec3 belt{};  // carried conveyor velocity, changed by the pull
    bool water_near = false;
    std::array<Quat, 4> turns{};
    std::array<links::Mounts, 4> mounts{};
    std::array<std::array<Fixed, 5>, 4> trims{};
    bool link_data = false;
    // In the scratch, written before they are read (see rows.hpp).
    std::array<WheelTemplate, 4>& templates = scratch.rows.templates;
    std::array<Fixed, 4> static_load{};
    std::array<Fixed, 4> load_factors{};  // of each tyre's grip load, once known
    std::array<bool, 4> load_factor_known{};
    std::array<bool, 4> takes_part{};  // unused slots of movers stay false
    Fixed top_mover_speed{};           // over the tick's entries

    // Per substep.
    std::uint32_t substep = 0;
    std::array<Quat, 4> knuckles{};
    std::array<bool, 4> out_of_place{};
    std::array<Fixed, 4> brake_torque{};
    Fixed downforce{};
    Fixed body_water_depth{};
    std::array<Fixed, 4> wheel_water_depth{};

    // Solver state carried across the substeps.
    std::array<solver::Row, 36>& wheel_rows = scratch.rows.wheel_rows;  // in the scratch
    std::array<bool, 36> wheel_row_present{};
    std::array<bool, 36> wheel_row_filled{};  // the slot holds its template's terms
    std::array<Fixed, 36> stored_wheel{};
    // The solver's word for each present row's shape of terms, this substep.
    std::array<std::uint8_t, 36> wheel_row_shape{};
    std::array<std::uint8_t, 8> car_row_shape{};
    std::array<CarRow, 8>& car_rows = scratch.rows.car_rows;  // in the scratch
    std::array<Fixed, 8> stored_car{};
    bool rows_built = false;
    bool built_shifting = false;
    Fixed clutch_torque{};

    // Bookkeeping across the substeps.
    std::array<Fixed, 4> filtered_load{};
    std::array<bool, 4> in_contact{};

    bool shifting() const { return state.drivetrain.shift_timer > Fixed(0.0); }
    bool has_bodies() const { return dynamics != nullptr; }
    // The bodies the car's contacts may have on their other side.
    std::span<solver::Body> other_bodies() const;
    // The radius of entry i when it is a ball, else 0.
    Fixed entry_sphere(std::size_t i) const {
        return i < scratch.entry_spheres.size() ? scratch.entry_spheres[i] : Fixed(0.0);
    }
};

// The phases, in the order a tick runs them.
void change_gear(DrivetrainState& drivetrain, const CarParams& params, const CarInput& input);
void prepare(Tick& t);
void free_forces(Tick& t);
void gather_body_contacts(Tick& t);
void gather_tyre_contacts(Tick& t);
void kick(Tick& t);
void solve_substep(Tick& t);
void build_car_rows(Tick& t);
void after_substep(Tick& t);
void write_back(Tick& t);

// The velocity of a static surface at a point (belts), zero without zones.
Vec3 static_surface_velocity(const Tick& t, Vec3 point, Vec3 normal);

// Whether water of the track is at the point, and how deep.
Fixed water_depth_at(const collision::CollisionWorld& world, Vec3 point);

}  // namespace game::sim::car::step
