#pragma once
// One run's state of a track's loose pieces: for every piece the poses and
// velocities of its bodies, the wear and length of its joints, the points of
// its ropes and its box. Each piece sits behind its own copy-on-write
// pointer, so cloning a run is cheap and a tick copies only the pieces it
// writes; every write below makes its piece unique first and nothing makes
// unique a piece it does not write.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/shared.hpp"

namespace game::sim {
class DebugForm;
}

namespace game::sim::bodies {

// The countdown's length in ticks: nothing is let go before it ends.
inline constexpr std::uint64_t countdown_ticks = 240;

struct BodyState {
    Vec3 position;  // m, the body's origin
    Quat orientation = Quat::identity();
    Vec3 velocity;            // m/s
    Vec3 angular_velocity;    // rad/s, world axes
    bool lost = false;        // fell far below the track; never simulated again this run
    bool asleep = false;      // rests; the solver holds it immovable
    bool on_track = false;    // fell asleep touching the track or a mover, not only bodies
    std::uint32_t quiet = 0;  // still ticks in a row, saturating

    friend bool operator==(const BodyState&, const BodyState&) = default;
};

// One point of a simulated rope.
struct LinkState {
    Vec3 position;
    Vec3 velocity;

    friend bool operator==(const LinkState&, const LinkState&) = default;
};

struct JointRun {
    Fixed fatigue;  // N s taken above the tiring rate so far
    Fixed length;   // m, a rope's length now; 0 for the other kinds
    bool broken = false;

    friend bool operator==(const JointRun&, const JointRun&) = default;
};

struct PieceRun {
    std::vector<BodyState> bodies;  // in the order of the piece's body range
    std::vector<JointRun> joints;   // in the order of its joint range
    std::vector<LinkState> links;   // n + 1 points per rope with n links, rope by rope
    Vec3 bounds_min;                // holds the bounding sphere of every body
    Vec3 bounds_max;
    std::uint32_t quiet_ticks = 0;  // whole ticks in a row the piece was still
    bool awake = false;             // simulated every tick wherever the car is
    bool released = false;          // let go on the race clock, once
    bool held = false;              // held in place: an immovable obstacle that never wakes

    friend bool operator==(const PieceRun&, const PieceRun&) = default;
};

// (position, orientation) of one body, for drawing.
using BodyPose = std::pair<Vec3, Quat>;

struct PiecesRun {
    std::vector<Shared<PieceRun>> pieces;  // one per piece of the track, in its order
    Shared<features::FeaturesRun> features;

    // Every piece in its initial state, the features made and started.
    static PiecesRun at_start(const Pieces& pieces);

    // The first impossible value, as a sentence, or none.
    std::optional<std::string> insanity() const;

    // Empties `out`, then the pose of every body, pieces in order.
    void poses_into(std::vector<BodyPose>& out) const;

    // Every piece back in its initial state (a piece already there is not
    // touched, so it stays shared), then the features restarted.
    void reset(const Pieces& pieces);
};

// A box that holds nothing and meets nothing.
inline constexpr Fixed far_bound{2147483648.0};

// The initial state of piece `index` of the description.
PieceRun initial_piece(const Pieces& pieces, std::size_t index);

// The box of a piece's bodies, each grown by its bounding radius; empty when
// the piece has no bodies.
std::pair<Vec3, Vec3> piece_bounds(const Pieces& pieces, const PieceSpec& spec,
                                   std::span<const BodyState> bodies);

// Closed boxes: touching counts as meeting.
inline bool boxes_meet(Vec3 a_min, Vec3 a_max, Vec3 b_min, Vec3 b_max) {
    return a_min.x <= b_max.x && b_min.x <= a_max.x && a_min.y <= b_max.y && b_min.y <= a_max.y &&
           a_min.z <= b_max.z && b_min.z <= a_max.z;
}

// Wakes a piece: simulated every tick from now on, every body awake and its
// still counts restarted. Poses and velocities stay.
void wake(Shared<PieceRun>& piece);

// Lets go the pieces whose release time has come, each once. `tick` counts
// the run's ticks already stepped, countdown included.
void release(const std::vector<PieceSpec>& specs, std::vector<Shared<PieceRun>>& pieces, std::uint64_t tick);

// The debug forms the sanity messages embed.
void debug_fields(DebugForm& f, const BodyState& s);
void debug_fields(DebugForm& f, const LinkState& s);

}  // namespace game::sim::bodies
