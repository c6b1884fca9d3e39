#include <gtest/gtest.h>

#include "game/sim/features/pool_rounds.hpp"
#include "game/sim/features/run.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using game::tests::f;

// A track of pieces with the given body counts, laid end to end.
bodies::Pieces pieces_of(std::initializer_list<std::size_t> counts) {
    bodies::Pieces pieces;
    std::size_t first = 0;
    for (std::size_t n : counts) {
        bodies::PieceSpec piece;
        piece.bodies = {first, first + n};
        pieces.pieces.push_back(piece);
        first += n;
    }
    pieces.bodies.resize(first);
    return pieces;
}

PoolSpec pool_on(std::size_t piece, std::uint64_t round_bodies, std::uint64_t prefill) {
    PoolSpec pool;
    pool.piece = piece;
    pool.orientation = Quat::identity();
    pool.round_bodies = round_bodies;
    pool.prefill = prefill;
    return pool;
}

TEST(FeaturesRun, StartsIdleWithOneRecordPerFeature) {
    bodies::Pieces pieces = pieces_of({2});
    pieces.features.timers.resize(3);
    pieces.features.thrusters.resize(2);
    const FeaturesRun run = FeaturesRun::make(pieces);
    EXPECT_EQ(run.timers, std::vector<TimerRun>(3));
    EXPECT_EQ(run.thrusters, std::vector<ThrusterRun>(2));
    EXPECT_TRUE(run.pools.empty());
}

TEST(FeaturesRun, PoolRoundsAndNextRound) {
    struct Case {
        std::size_t bodies;
        std::uint64_t round_bodies;
        std::uint64_t prefill;
        std::size_t rounds;
        std::uint32_t next_round;
    };
    const Case cases[] = {
        {7, 3, 5, 2, 1},  // body 6 belongs to no round; 5 mod 2
        {7, 3, 0, 2, 0},  //
        {6, 1, 4, 6, 4},  //
        {2, 3, 3, 0, 0},  // no whole round: prefill mod 1
        {0, 1, 9, 0, 0},  //
        {5, 0, 2, 0, 0},  // a round size of 0 has no rounds
    };
    for (const Case& c : cases) {
        bodies::Pieces pieces = pieces_of({4, c.bodies});
        pieces.features.pools.push_back(pool_on(1, c.round_bodies, c.prefill));
        const FeaturesRun run = FeaturesRun::make(pieces);
        ASSERT_EQ(run.pools.size(), 1u);
        const PoolRun& pool = run.pools[0];
        SCOPED_TRACE(::testing::Message() << c.bodies << " bodies in rounds of " << c.round_bodies);
        EXPECT_EQ(round_count(pieces.features.pools[0], pieces), c.rounds);
        EXPECT_EQ(pool.round_shots, std::vector<std::optional<std::uint64_t>>(c.rounds));
        EXPECT_EQ(pool.next_round, c.next_round);
        EXPECT_EQ(pool.last_shot, std::nullopt);
    }
}

TEST(FeaturesRun, BarrelStartsAlongTheFiringAxis) {
    bodies::Pieces pieces = pieces_of({1});
    PoolSpec pool = pool_on(0, 1, 0);
    // A quarter turn about y takes z onto x.
    pool.orientation = {f(0.0), f(0.7071067811865476), f(0.0), f(0.7071067811865476)};
    pieces.features.pools.push_back(pool);
    pieces.features.pools.push_back(pool_on(0, 1, 0));
    const FeaturesRun run = FeaturesRun::make(pieces);
    const Vec3 turned = run.pools[0].aim;
    EXPECT_NEAR(turned.x.to_f64(), 1.0, 1e-15);
    EXPECT_NEAR(turned.y.to_f64(), 0.0, 1e-15);
    EXPECT_NEAR(turned.z.to_f64(), 0.0, 1e-15);
    EXPECT_EQ(turned, firing_axis(pieces.features.pools[0]));
    EXPECT_EQ(run.pools[1].aim, (Vec3{f(0), f(0), f(1)}));
}

TEST(FeaturesRun, PoolOfAMissingPieceStops) {
    bodies::Pieces pieces = pieces_of({1, 1});
    pieces.features.pools.push_back(pool_on(2, 1, 0));
    EXPECT_EQ(sim::testing::panic_text([&] { FeaturesRun::make(pieces); }),
              "a pool's piece 2 is beyond the track's 2 pieces");
}

}  // namespace
}  // namespace game::sim::features
