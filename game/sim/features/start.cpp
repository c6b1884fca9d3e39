#include "game/sim/features/start.hpp"

#include <algorithm>

#include "game/sim/features/index.hpp"
#include "game/sim/features/pool.hpp"
#include "game/sim/features/pool_rounds.hpp"
#include "game/sim/features/run.hpp"

namespace game::sim::features {
namespace {

bool pool_at_start_already(const PoolSpec& pool, const PoolRun& run) {
    const std::uint64_t rounds = run.round_shots.size();
    return run.next_round == static_cast<std::uint32_t>(pool.prefill % std::max<std::uint64_t>(rounds, 1)) &&
           std::all_of(run.round_shots.begin(), run.round_shots.end(), [](const auto& s) { return !s; }) &&
           run.aim == firing_axis(pool) && !run.last_shot;
}

bool at_start_already(const Features& features, const FeaturesRun& run) {
    if (std::any_of(run.timers.begin(), run.timers.end(),
                    [](const TimerRun& t) { return t.started || t.fired; })) {
        return false;
    }
    if (std::any_of(run.thrusters.begin(), run.thrusters.end(),
                    [](const ThrusterRun& t) { return t.started; })) {
        return false;
    }
    const std::size_t pools = std::min(features.pools.size(), run.pools.size());
    for (std::size_t i = 0; i < pools; ++i) {
        if (!pool_at_start_already(features.pools[i], run.pools[i])) return false;
    }
    return true;
}

// Every timer and thruster idle and every pool at its start; a pool keeps
// its own number of rounds.
void restart(const Features& features, FeaturesRun& run) {
    std::fill(run.timers.begin(), run.timers.end(), TimerRun{});
    std::fill(run.thrusters.begin(), run.thrusters.end(), ThrusterRun{});
    const std::size_t pools = std::min(features.pools.size(), run.pools.size());
    for (std::size_t i = 0; i < pools; ++i)
        run.pools[i] = pool_at_start(features.pools[i], run.pools[i].round_shots.size());
}

// A body as the description places it, at rest.
bodies::BodyState body_at_rest(const bodies::BodySpec& spec) {
    bodies::BodyState body;
    body.position = spec.position;
    body.orientation = spec.orientation;
    return body;
}

// The rounds a pool starts with are on their way already, as if it had
// been firing them one period apart; the rest of its piece is at rest.
void prefill(const PoolSpec& pool, const bodies::Pieces& pieces, bodies::PiecesRun& run) {
    const bodies::PieceSpec& spec = pieces.pieces[checked_index(pool.piece, pieces.pieces.size(), "piece")];
    Shared<bodies::PieceRun>& piece = run.pieces[checked_index(pool.piece, run.pieces.size(), "piece")];
    if (spec.bodies.end < spec.bodies.first || spec.bodies.end > pieces.bodies.size()) {
        common::panic(fmt::format("a pool's piece {} has bodies {}..{} beyond the track's {}", pool.piece,
                                  spec.bodies.first, spec.bodies.end, pieces.bodies.size()));
    }
    const std::size_t count = std::min(spec.bodies.size(), piece->bodies.size());
    const std::size_t rounds = round_count(pool, pieces);
    const Vec3 axis = firing_axis(pool);
    const auto target = [&](std::size_t i) {
        // Bodies left over after the last whole round belong to none and
        // stay at rest, however many rounds the pool starts with.
        const std::size_t r = pool.round_bodies == 0 ? rounds : i / pool.round_bodies;
        if (r < rounds && r < pool.prefill) {
            const Fixed rounds_ahead(static_cast<double>(pool.prefill - r));
            return round(pool, i, axis, pool.speed, rounds_ahead * pool.spacing);
        }
        return body_at_rest(pieces.bodies[spec.bodies.first + i]);
    };
    bool same = true;
    for (std::size_t i = 0; i < count && same; ++i) same = piece->bodies[i] == target(i);
    if (same) return;
    bodies::PieceRun& state = piece.make_unique();
    for (std::size_t i = 0; i < count; ++i) state.bodies[i] = target(i);
}

}  // namespace

void start(const bodies::Pieces& pieces, bodies::PiecesRun& run) {
    const Features& features = pieces.features;
    const FeaturesRun& now = *run.features;
    if (now.timers.size() != features.timers.size() || now.thrusters.size() != features.thrusters.size() ||
        now.pools.size() != features.pools.size()) {
        run.features = Shared<FeaturesRun>(FeaturesRun::make(pieces));
    } else if (!at_start_already(features, now)) {
        restart(features, run.features.make_unique());
    }
    for (const PoolSpec& pool : features.pools) prefill(pool, pieces, run);
}

}  // namespace game::sim::features
