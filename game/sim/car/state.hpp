#pragma once
// Everything that changes while the car drives: the body's pose and motion,
// four wheel states, the engine, the drivetrain, the last impact and a few
// per-tick values; with the sanity bounds the race step checks it against
// and the wheel geometry the car step and the client's drawing share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::collision {
struct CollisionWorld;
}

namespace game::sim::car {

struct CarParams;

struct TireState {
    Fixed kappa;  // slip ratio
    Fixed alpha;  // slip angle, rad

    friend constexpr bool operator==(const TireState&, const TireState&) = default;
};

// Material stuck to the tyre.
struct TyreCoat {
    track::SurfaceKind surface{};
    Fixed amount;

    friend constexpr bool operator==(const TyreCoat&, const TyreCoat&) = default;
};

struct WheelState {
    Fixed omega;            // rad/s
    Fixed travel;           // m of compression from full extension
    Fixed travel_velocity;  // m/s
    Vec3 offset;            // hub displacement from its strut line, car axes
    Vec3 offset_velocity;
    Quat hub_orientation = Quat::identity();  // relative to the body
    Vec3 tilt_velocity;                       // spin of the hub relative to the body
    TireState tire;
    bool in_contact = false;
    Vec3 contact_point;
    Vec3 contact_normal;
    track::SurfaceKind surface{};
    Fixed load;         // N
    Fixed grip_load;    // N
    Fixed steer_angle;  // rad
    Fixed spin_angle;   // rad, accumulated for drawing
    Fixed slip_utilisation;
    std::array<Fixed, 2> peak_slip{};
    Fixed fx;              // N, longitudinal
    Fixed fy;              // N, lateral
    Fixed road_speed;      // m/s
    Vec3 ground_velocity;  // movers, belts
    Fixed water_depth;     // m
    Fixed soft_lift;       // m
    TyreCoat coat;

    friend constexpr bool operator==(const WheelState&, const WheelState&) = default;
};

struct EngineState {
    Fixed omega;  // rad/s of the crankshaft
    bool limiter_active = false;
    Fixed effective_throttle;

    friend constexpr bool operator==(const EngineState&, const EngineState&) = default;
};

struct DrivetrainState {
    std::int8_t gear = 0;  // −1 reverse, 0 neutral, 1 and up forward
    Fixed shift_timer;     // s left in which a further shift is refused
    bool clutch_locked = false;
    Fixed clutch_torque;  // N m
    std::uint32_t refused_shifts = 0;

    friend constexpr bool operator==(const DrivetrainState&, const DrivetrainState&) = default;
};

struct BumperHit {
    Vec3 point;
    Vec3 normal;
    Fixed closing;  // m/s
    Fixed thrown;   // m/s

    friend constexpr bool operator==(const BumperHit&, const BumperHit&) = default;
};

// The impact of the last tick.
struct ImpactInfo {
    Fixed impulse;
    Fixed body_impulse;
    Vec3 point;
    Vec3 normal;
    track::SurfaceKind surface{};
    bool scraping = false;
    std::optional<BumperHit> bumper;

    friend constexpr bool operator==(const ImpactInfo&, const ImpactInfo&) = default;
};

struct CarState {
    Vec3 position;                        // world position of the centre of mass
    Quat orientation = Quat::identity();  // car axes to world axes
    Vec3 velocity;
    Vec3 angular_velocity;
    std::array<WheelState, 4> wheels{};
    EngineState engine;
    DrivetrainState drivetrain;
    ImpactInfo impact;
    std::uint64_t tick = 0;  // car steps taken
    Fixed downforce;         // N, last tick
    Fixed ecu_throttle;      // the throttle the last step received
    Fixed brake;             // the last step's, 0..1
    Fixed body_water_depth;  // m, last tick
    Vec3 belt_taken;         // conveyor velocity carried out of the last tick

    // A car at rest on the ground below `spawn`, facing along `forward`
    // projected onto the ground. Checks every parameter the car step divides
    // by or takes a root of first. Unusable parameters, no ground within
    // reach or a forward direction along the ground's normal stop the program.
    static CarState spawn_on_ground(const CarParams& params, const collision::CollisionWorld& world,
                                    Vec3 spawn, Vec3 forward);

    // Nothing when a car can spawn at `spawn` facing `forward`: there is
    // ground within reach below and the direction runs along it; else the
    // sentence spawning would stop with. Maps are checked with it.
    static std::optional<std::string> spawn_problem(const collision::CollisionWorld& world, Vec3 spawn,
                                                    Vec3 forward);

    // Nothing while every bound holds; else one line naming the first bound
    // broken. Bounds are strict: a value equal to one breaks it.
    std::optional<std::string> insanity() const;

    // A wheel's centre in the world (wheel 0 to 3).
    Vec3 wheel_center(const CarParams& params, std::size_t wheel) const;

    // |velocity|, m/s.
    Fixed speed() const;

    // The speed along the car's nose relative to the ground under its wheels.
    Fixed forward_speed() const;

    friend constexpr bool operator==(const CarState&, const CarState&) = default;
};

// A hub's rotation relative to the body: R_y(−steer) ⊗ R_z(−side · camber).
Quat wheel_turn(Fixed steer, Fixed side, Fixed camber);

void debug_fields(DebugForm& f, const TireState& s);
void debug_fields(DebugForm& f, const TyreCoat& s);
void debug_fields(DebugForm& f, const WheelState& s);
void debug_fields(DebugForm& f, const EngineState& s);
void debug_fields(DebugForm& f, const DrivetrainState& s);
void debug_fields(DebugForm& f, const BumperHit& s);
void debug_fields(DebugForm& f, const ImpactInfo& s);
void debug_fields(DebugForm& f, const CarState& s);

}  // namespace game::sim::car
