#pragma once
// A track's features as the race simulation uses them: timers, thrusters,
// pools (with their turrets), push zones, the buoyancy floats of the bodies
// and breaks. Built once when the map is read, in the order that puts every
// feature after the one its `when_after` waits for, and never changed.
//
// The drive hash reads every record field by field in the orders written
// beside them below ("hash:"). Those orders define the drive hash of every
// track with features: never reorder them. Indices and tick counts are
// written as integers, every other number as the bits of its double; an
// absent index or tick count as the absent index, an absent number as the
// absent limit.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/sim/bodies/float.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::sim::features {

// What a timer waits for: a piece being let go, or another feature's timer
// firing.
struct After {
    enum class Kind : std::uint8_t { Piece, Timer };
    Kind kind = Kind::Piece;
    std::size_t index = 0;  // into the pieces, or into the timers

    friend bool operator==(const After&, const After&) = default;
};

// hash: the label "none" (where a car trigger once stood); trigger (box or
// "none"); at (index); after ("none", or the index, plus 2^32 for a timer);
// delay (integer); every (index).
struct TimerSpec {
    std::optional<track::Obb> trigger;   // `when_body_trigger`: fires when a body enters the box
    std::optional<std::uint64_t> at;     // `when_secs`, race ticks
    std::optional<After> after;          // `when_after`
    std::uint64_t delay = 0;             // `when_delay_secs`, ticks
    std::optional<std::uint64_t> every;  // `when_every_secs`, ticks, at least 1

    friend bool operator==(const TimerSpec&, const TimerSpec&) = default;
};

// The car touching a thruster's bat counts only on the face that the bat
// swings into: a contact at p (in the bat's frame) with its normal n pointing
// from the bat towards the car counts when n · (turn × (p − pivot)) > 0.
struct Touch {
    std::uint64_t ticks = 0;  // `thruster_touch_secs`: a touch restarts a burn only this long after it began
    Fixed throw_angle;        // `thruster_throw_deg`, rad, above zero
    Vec3 pivot;               // a point of the bat's hinge to the track, bat frame
    Vec3 turn;                // the hinge's axis × the throw, signed so the thrust turns the bat this way

    friend bool operator==(const Touch&, const Touch&) = default;
};

// hash: the nine numbers body (integer), point x, y, z, direction x, y, z,
// force, burn (integer); timer (index); hit (number); then, with a touch, the
// label "touch", touch ticks (integer) and throw angle. The piece and the
// touch's two vectors follow from hashed content.
struct ThrusterSpec {
    std::size_t body = 0;    // global body index
    std::size_t piece = 0;   // that body's piece
    Vec3 point;              // the node's position, body frame
    Vec3 direction;          // the node's z axis, body frame
    Fixed force;             // N
    std::uint64_t burn = 0;  // ticks
    std::optional<std::size_t> timer;
    std::optional<Fixed> hit;  // N·s
    std::optional<Touch> touch;

    friend bool operator==(const ThrusterSpec&, const ThrusterSpec&) = default;
};

// hash, first part (nine numbers): turn_sin, turn_cos, cone_cos, aim_cos,
// reload (integer), range, ahead, reach, lift; then the label "onto road"
// and eight numbers: ahead_every (integer), ahead_secs, lob_over,
// ahead_turn, ahead_steps (integer), road_slope_cos, road_search, road_lift.
struct TurretSpec {
    Fixed turn_sin;  // the turn per tick
    Fixed turn_cos;
    Fixed cone_cos;
    Fixed aim_cos;
    std::uint64_t reload = 400;  // ticks
    Fixed range;
    Fixed ahead;
    Fixed reach;  // the barrel's length
    Fixed lift;
    std::uint64_t ahead_every = 0;
    Fixed ahead_secs;
    Fixed lob_over;
    Fixed ahead_turn;  // rad
    std::uint64_t ahead_steps = 1;
    Fixed road_slope_cos;
    Fixed road_search;
    Fixed road_lift;

    friend bool operator==(const TurretSpec&, const TurretSpec&) = default;
};

// Where a body of a pool's piece sits in its round: its orientation and its
// offset from the round's first body, both in world axes. A round is fired
// with its first body at the muzzle.
struct RestPose {
    Quat orientation;
    Vec3 position;

    friend bool operator==(const RestPose&, const RestPose&) = default;
};

// hash: nine numbers piece (integer), position x, y, z, orientation x, y, z,
// w, speed; the tenth, spacing; life and timer (indices); park (box or
// "none"); prefill and round_bodies (integers); "reuse oldest" or "reuse
// parked"; the turret ("none" or its part above). The rest poses follow from
// the hashed bodies.
struct PoolSpec {
    std::size_t piece = 0;
    Vec3 position;     // the muzzle, and a turret's pivot
    Quat orientation;  // its z axis is the firing axis
    Fixed speed;       // m/s; a turret's fastest shot
    Fixed spacing;  // m between prefilled rounds: speed × the repeat period, 0 when the timer does not repeat
    std::optional<std::uint64_t> life;  // ticks a fired round flies before it is parked
    std::optional<std::size_t> timer;
    std::optional<track::Obb> park;  // `pool_park_trigger`: a round entering it is parked
    std::uint64_t prefill = 0;       // rounds already on their way at the start
    std::uint64_t round_bodies = 1;  // bodies per round, at least 1
    bool reuse_parked = false;       // "parked": fire only parked rounds; "oldest": fire in turn
    std::optional<TurretSpec> turret;
    std::vector<RestPose> rest;  // one per body of the piece

    friend bool operator==(const PoolSpec&, const PoolSpec&) = default;
};

// hash: the box; four numbers push x, y, z and fade; "car and bodies", "car"
// or "bodies"; on and timer (indices). The bounds follow from the box.
struct ZoneSpec {
    track::Obb box;
    Vec3 push;   // world axes
    Fixed fade;  // m below the box's top over which the push fades in, 0 for none
    bool car = true;
    bool bodies = true;
    std::optional<std::uint64_t> on;  // ticks it acts after its timer fires
    std::optional<std::size_t> timer;
    Vec3 bounds_min;  // the box's axis-aligned bounds
    Vec3 bounds_max;

    friend bool operator==(const ZoneSpec&, const ZoneSpec&) = default;
};

// hash: two integers, joint and timer. The piece follows from the joint.
struct BreakSpec {
    std::size_t piece = 0;
    std::size_t joint = 0;  // global joint index
    std::size_t timer = 0;

    friend bool operator==(const BreakSpec&, const BreakSpec&) = default;
};

// The six lists, in the drive hash's order. A float's hash is its volume and
// its area (its scale comes from a density, which the drive hash leaves out).
struct Features {
    std::vector<TimerSpec> timers;
    std::vector<ThrusterSpec> thrusters;
    std::vector<PoolSpec> pools;
    std::vector<ZoneSpec> zones;
    std::vector<bodies::Float> floats;  // one per body, in body order
    std::vector<BreakSpec> breaks;

    friend bool operator==(const Features&, const Features&) = default;
};

}  // namespace game::sim::features
