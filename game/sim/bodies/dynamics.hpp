#pragma once
// The loose bodies' side of the solver they share with the car: the bodies
// of one tick, their contacts and joint rows, and the handle the car step
// gets for the tick. Filled before the first substep by the tick's body work,
// changed in every substep by the operations of the sibling files, read back
// after the last.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "game/sim/bodies/narrow/manifold.hpp"
#include "game/sim/bodies/narrow/placed.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/environment/air.hpp"
#include "game/sim/environment/water.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/contact.hpp"
#include "game/sim/solver/row.hpp"

namespace game::sim::bodies {

inline constexpr Fixed substep_length{0.00125};  // s
// A slot, body or joint that takes no part this tick.
inline constexpr std::uint32_t no_slot = 4294967295u;
inline constexpr std::size_t max_joint_rows = 10;

// One body taking part this tick.
struct Slot {
    std::vector<std::uint32_t> triangles;  // static track triangles near it this tick
    narrow::Placed placed;                 // its shape in the world, this substep
    // This substep's contacts with movers, the track and bodies of higher
    // slots, and the last substep's, kept for the warm start; they swap.
    std::vector<solver::Contact> contacts;
    std::vector<solver::Contact> previous_contacts;
    // Parallel to `contacts`: the restitution share, then the separating
    // speed the contact must reach by the end of the substep (0: none).
    std::vector<Fixed> bounces;
    std::size_t body = 0;   // in the track's body list
    std::size_t piece = 0;  // its piece
    Fixed reach;            // m, a sphere about the centre holding the whole shape
    bool held = false;      // its piece is not let go yet
    bool asleep = false;
    bool on_track = false;
    bool woken = false;
    bool touched = false;  // touched a mover other than a still holder

    bool active() const { return !held && !asleep; }
};

// One joint acting this tick.
struct ActiveJoint {
    std::optional<std::uint32_t> other;  // the second body's slot; none holds to the world
    std::array<std::optional<solver::Row>, max_joint_rows> rows{};
    std::size_t joint = 0;  // in the track's joint list
    std::size_t piece = 0;
    std::size_t joint_in_piece = 0;
    Fixed length;  // m, a rope's length now
    Fixed load;    // N s, summed over the substeps
    std::uint32_t slot = 0;
    std::array<Fixed, max_joint_rows> impulses{};  // at the end of the last substep
    std::uint32_t row_count = 0;                   // 1 for a rope, 10 for the others
};

// Where one joint's rows lie in the flat row list.
struct PackedRows {
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    friend constexpr bool operator==(const PackedRows&, const PackedRows&) = default;
};

// A force on a body for this tick, both in the body's own frame.
struct Push {
    std::size_t body = 0;  // in the track's body list
    Vec3 point;            // m
    Vec3 force;            // N
};

// A thruster's body whose touch by the car counts this tick, with the two
// vectors of its touch test (both in the body's frame).
struct Sensor {
    std::size_t body = 0;  // in the track's body list
    Vec3 pivot;
    Vec3 turn;

    friend constexpr bool operator==(const Sensor&, const Sensor&) = default;
};

// A body swinging about a hinge to the track, as the car's kicks see it.
struct SpinningBody {
    std::uint64_t body = 0;  // in the track's body list
    Vec3 pivot;              // the hinge's anchor in the world
    Vec3 angular_velocity;   // rad/s

    friend constexpr bool operator==(const SpinningBody&, const SpinningBody&) = default;
};

struct Solver {
    std::vector<Slot> slots;
    std::vector<solver::Body> bodies;                            // parallel to slots
    std::vector<std::uint32_t> slot_of;                          // per track body: its slot, or no_slot
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // slots that may touch, sorted
    std::vector<std::uint32_t> mover_slots;  // bodies the car may touch, in the order of their poses
    std::vector<ActiveJoint> joints;
    std::vector<solver::Row> rows;  // this substep's joint rows, joint by joint
    std::vector<PackedRows> packed;
    std::vector<std::uint8_t> row_slots;  // parallel to rows: the row's place in its joint
    std::vector<Push> pushes;
    std::vector<std::uint32_t> body_zones;      // push zones acting on bodies this tick
    std::vector<std::uint64_t> touched_bodies;  // track bodies the car touched, first touch first
    std::vector<Sensor> sensors;                // thruster bodies whose touch by the car counts
    std::vector<SpinningBody> spinning;         // refilled every substep
    std::vector<std::uint64_t> kicked;          // track bodies that kicked the car this tick
    // Reused buffers.
    std::vector<std::uint32_t> near_triangles;
    std::vector<Vec3> hull_points;
    narrow::Placed placed;
    narrow::NarrowScratch narrow;
    std::uint32_t pose_base = 0;     // track mover poses ahead of the body poses
    std::uint32_t active_count = 0;  // leading slots simulated this tick
    bool car_touched = false;        // the car touched a body in this substep
};

// What the car step is lent for one tick when bodies are near the car.
struct Dynamics {
    const Pieces& pieces;
    // The track's static world; only the contacts read it.
    const collision::CollisionWorld* world = nullptr;
    std::span<const WaterVolume> water;
    std::span<const AirZone> air_zones;
    const car::CarParams& params;
    Solver& solver;
};

}  // namespace game::sim::bodies
