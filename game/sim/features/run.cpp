#include "game/sim/features/run.hpp"

#include <algorithm>

#include "game/sim/features/pool_rounds.hpp"

namespace game::sim::features {

PoolRun pool_at_start(const PoolSpec& pool, std::size_t rounds) {
    PoolRun run;
    run.round_shots.assign(rounds, std::nullopt);
    run.aim = firing_axis(pool);
    // Prefilled rounds are already on their way: the pool goes on after them.
    run.next_round = static_cast<std::uint32_t>(pool.prefill % std::max<std::uint64_t>(rounds, 1));
    return run;
}

FeaturesRun FeaturesRun::make(const bodies::Pieces& pieces) {
    const Features& features = pieces.features;
    FeaturesRun run;
    run.timers.assign(features.timers.size(), TimerRun{});
    run.thrusters.assign(features.thrusters.size(), ThrusterRun{});
    run.pools.reserve(features.pools.size());
    for (const PoolSpec& pool : features.pools)
        run.pools.push_back(pool_at_start(pool, round_count(pool, pieces)));
    return run;
}

}  // namespace game::sim::features
