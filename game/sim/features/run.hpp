#pragma once
// A run's state of the track's features: where each timer, thruster and pool
// stands in this run. Shared between copies of a run with the pieces' states
// and copied on the first write, so it stays plain data.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::features {

struct TimerRun {
    bool started = false;     // armed
    std::uint64_t start = 0;  // race tick it was armed at
    bool fired = false;       // fired at least once
    std::uint64_t last = 0;   // race tick of its latest firing

    friend bool operator==(const TimerRun&, const TimerRun&) = default;
};

struct ThrusterRun {
    bool started = false;
    std::uint64_t start = 0;  // race tick it started burning

    friend bool operator==(const ThrusterRun&, const ThrusterRun&) = default;
};

struct PoolRun {
    std::optional<std::uint64_t> last_shot;                 // race tick of the latest shot
    std::vector<std::optional<std::uint64_t>> round_shots;  // per round: fired at, while in flight
    Vec3 aim;                                               // the barrel's unit direction
    std::uint32_t next_round = 0;                           // fired next, round-robin

    friend bool operator==(const PoolRun&, const PoolRun&) = default;
};

struct FeaturesRun {
    std::vector<TimerRun> timers;        // one per timer of the track
    std::vector<ThrusterRun> thrusters;  // one per thruster
    std::vector<PoolRun> pools;          // one per pool

    // Every timer and thruster idle; every pool with no round in flight, its
    // barrel along its firing axis and its next round the one after those
    // it starts with already on their way.
    static FeaturesRun make(const bodies::Pieces& pieces);

    friend bool operator==(const FeaturesRun&, const FeaturesRun&) = default;
};

// A pool's run state at the start of a run, given its number of rounds.
PoolRun pool_at_start(const PoolSpec& pool, std::size_t rounds);

}  // namespace game::sim::features
