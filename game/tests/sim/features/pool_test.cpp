#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/sim/features/pool.hpp"
#include "game/sim/features/start.hpp"
#include "game/tests/sim/features/feature_scene.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using testing::FeatureScene;
using testing::v;

using game::tests::f;

using game::tests::expect_near;

double degrees_between(Vec3 a, Vec3 b) {
    return std::acos(std::clamp(a.dot(b).to_f64(), -1.0, 1.0)) * 57.29577951308232;
}

TEST(PoolRound, TurnsTheRoundFromTheFiringAxisOntoItsDirection) {
    FeatureScene scene;
    // A round of two cubes: the second 1 m to the first one's +x.
    const std::size_t piece = scene.add_piece({v(50, 0, 0), v(51, 0, 0)});
    PoolSpec& pool = scene.add_pool(piece, v(0, 2, 0), Quat::identity(), f(20), 2);
    pool.rest[1].orientation = testing::turn(v(0, 0, 1), 90);

    // Along the axis: no turn; the round leaves the muzzle `extra` out.
    const bodies::BodyState along = round(pool, 1, v(0, 0, 1), f(20), f(3));
    EXPECT_EQ(along.position, v(1, 2, 3));
    EXPECT_EQ(along.orientation, pool.rest[1].orientation.normalized());
    EXPECT_EQ(along.velocity, v(0, 0, 20));
    EXPECT_EQ(along.angular_velocity, v(0, 0, 0));
    EXPECT_FALSE(along.lost || along.asleep || along.on_track);
    EXPECT_EQ(along.quiet, 0u);

    // A quarter turn to +x takes the second cube behind the first.
    const bodies::BodyState right = round(pool, 1, v(1, 0, 0), f(20), f(0));
    expect_near(right.position, v(0, 2, -1), 1e-15);
    EXPECT_EQ(right.velocity, v(20, 0, 0));

    // Straight back: half a turn about the world's y.
    const bodies::BodyState back = round(pool, 1, v(0, 0, -1), f(5), f(0));
    EXPECT_EQ(back.position, v(-1, 2, 0));
    EXPECT_EQ(back.orientation, (Quat{f(0), f(1), f(0), f(0)} * pool.rest[1].orientation).normalized());

    // A turret's barrel adds its length.
    pool.turret = FeatureScene::turret(200);
    pool.turret->reach = f(1.5);
    EXPECT_EQ(round(pool, 0, v(0, 0, 1), f(20), f(3)).position, v(0, 2, 4.5));
}

TEST(PoolStart, PrefilledRoundsAreOnTheirWay) {
    FeatureScene scene;
    std::vector<Vec3> spots;
    for (int i = 0; i < 7; ++i) spots.push_back(v(100 + i, 0.25, 0));
    const std::size_t piece = scene.add_piece(spots);
    PoolSpec& pool = scene.add_pool(piece, v(0, 1, 0), Quat::identity(), f(10), 3);
    pool.prefill = 5;
    pool.spacing = f(2);  // 10 m/s every 0.2 s
    const bodies::PiecesRun run = scene.run();

    EXPECT_EQ(run.features->pools[0].next_round, 1u);
    const bodies::PieceRun& bodies = *run.pieces[piece];
    // Round 0 is five spacings out, round 1 four; body 6 is in no round.
    for (std::size_t k = 0; k < 6; ++k) {
        const double out = k < 3 ? 10 : 8;
        EXPECT_EQ(bodies.bodies[k].position, v(double(k % 3), 1, out)) << k;
        EXPECT_EQ(bodies.bodies[k].velocity, v(0, 0, 10)) << k;
    }
    EXPECT_EQ(bodies.bodies[6], testing::body_at(v(106, 0.25, 0)));
}

TEST(PoolStart, WritesNothingAtTheStartAndRestartsWhatMoved) {
    FeatureScene scene;
    const std::size_t piece = scene.add_piece({v(5, 0.25, 0), v(6, 0.25, 0)});
    PoolSpec& pool = scene.add_pool(piece, v(0, 1, 0), Quat::identity(), f(10));
    pool.prefill = 1;
    scene.timer_at(10);
    bodies::PiecesRun run = scene.run();

    // Once at its start, starting again copies nothing.
    const bodies::PiecesRun copy = run;
    start(scene.pieces, run);
    EXPECT_EQ(run.features.get(), copy.features.get());
    EXPECT_EQ(run.pieces[piece].get(), copy.pieces[piece].get());

    // A fired timer and a moved round are put back; the copy keeps its own.
    run.features.make_unique().timers[0] = {.started = true, .start = 10, .fired = true, .last = 10};
    run.features.make_unique().pools[0].aim = v(1, 0, 0);
    run.pieces[piece].make_unique().bodies[0].position = v(0, -50, 0);
    start(scene.pieces, run);
    EXPECT_EQ(*run.features, *copy.features);
    EXPECT_EQ(*run.pieces[piece], *copy.pieces[piece]);
    EXPECT_NE(run.features.get(), copy.features.get());

    // A track whose features gained a timer gets a fresh record.
    scene.timer_at(20);
    start(scene.pieces, run);
    EXPECT_EQ(*run.features, FeaturesRun::make(scene.pieces));
}

TEST(PoolStart, AResetOfThePiecesRestartsTheFeatures) {
    FeatureScene scene;
    const std::size_t piece = scene.add_piece({v(5, 0.25, 0), v(6, 0.25, 0)});
    PoolSpec& pool = scene.add_pool(piece, v(0, 1, 0), Quat::identity(), f(10));
    pool.timer = scene.timer_at(0);
    bodies::PiecesRun run = scene.run();
    const bodies::PiecesRun at_start = run;

    // Untouched, nothing is copied.
    run.reset(scene.pieces);
    EXPECT_EQ(run.features.get(), at_start.features.get());

    run.features.make_unique().timers[0] = {.started = true, .start = 0, .fired = true, .last = 0};
    pools_tick(scene.pieces, scene.floor, run, car::CarState{}, 1);
    ASSERT_EQ(run.features->pools[0].last_shot, 1u);
    run.reset(scene.pieces);
    EXPECT_EQ(*run.features, *at_start.features);
    EXPECT_EQ(*run.pieces[piece], *at_start.pieces[piece]);
}

TEST(TurretBarrel, TurnsAtMostItsTurnPerTick) {
    TurretSpec turret = FeatureScene::turret(1000);  // 5° per tick
    const Vec3 want = v(0, 0, 1);
    Vec3 aim = v(0.5299192642332049, 0, 0.848048096156426);  // 32° off
    std::vector<double> steps;
    for (int tick = 0; tick < 8; ++tick) {
        const Vec3 next = turn_barrel(aim, want, turret);
        steps.push_back(degrees_between(aim, next));
        aim = next;
    }
    for (int tick = 0; tick < 6; ++tick) EXPECT_NEAR(steps[tick], 5.0, 1e-3) << tick;
    // Within 5° of the solution, the barrel takes it.
    EXPECT_NEAR(steps[6], 2.0, 1e-3);
    EXPECT_EQ(aim, want);
    EXPECT_EQ(steps[7], 0.0);

    // Straight behind: it swings to −x first; pointing up, over the top.
    expect_near(turn_barrel(v(0, 0, 1), v(0, 0, -1), turret), v(-0.0871557, 0, 0.9961947), 1e-6);
    expect_near(turn_barrel(v(0, 1, 0), v(0, -1, 0), turret), v(0, 0.9961947, -0.0871557), 1e-6);
}

// A turret 2 m up at the origin, facing +z, over three rounds of one cube
// parked far away; a car standing 30 m ahead.
struct TurretScene {
    FeatureScene scene;
    std::size_t piece = scene.add_piece({v(100, 0.25, 100), v(101, 0.25, 100), v(102, 0.25, 100)});
    PoolSpec& pool = scene.add_pool(piece, v(0, 2, 0), Quat::identity(), f(40));
    car::CarState car;

    TurretScene() {
        pool.turret = FeatureScene::turret(200);  // 1° per tick
        pool.turret->reach = f(1);
        car.position = v(0, 0.5, 30);
    }
};

TEST(Turret, TurnsTowardTheCarAndFiresWhenOnTargetAndReloaded) {
    TurretScene s;
    bodies::PiecesRun run = s.scene.run();
    std::vector<std::uint64_t> shots;
    Vec3 aim = run.features->pools[0].aim;
    for (std::uint64_t t = 0; t < 900; ++t) {
        pools_tick(s.scene.pieces, s.scene.floor, run, s.car, t);
        const PoolRun& pool = run.features->pools[0];
        // It turns 1° a tick, and snaps onto the solution as it fires
        // within 2° of it.
        const bool shot = pool.last_shot == t;
        EXPECT_LE(degrees_between(aim, pool.aim), shot ? 3.0001 : 1.0001) << t;
        aim = pool.aim;
        if (shot) shots.push_back(t);
    }
    // Up by a few degrees first, then every reload.
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_GT(shots[0], 5u);
    EXPECT_EQ(shots[1], shots[0] + 400);
    EXPECT_EQ(shots[2], shots[1] + 400);
    const PoolRun& pool = run.features->pools[0];
    EXPECT_EQ(pool.next_round, 0u);  // three rounds fired in turn
    EXPECT_EQ(pool.round_shots, (std::vector<std::optional<std::uint64_t>>{shots[0], shots[1], shots[2]}));

    // Each round leaves the barrel's tip along the barrel and comes down on
    // the car.
    const bodies::BodyState& round = run.pieces[s.piece]->bodies[2];
    const std::optional<Lob> lob = turret_solution(s.pool, *s.pool.turret, pool, false, s.scene.floor, s.car);
    ASSERT_TRUE(lob.has_value());
    EXPECT_EQ(round.velocity, lob->direction * lob->speed);
    EXPECT_EQ(round.position, v(0, 2, 0) + lob->direction * f(1));
    const double time = lob->time.to_f64();
    const Vec3 p = round.position;
    const Vec3 u = round.velocity;
    EXPECT_NEAR(p.x.to_f64() + u.x.to_f64() * time, 0.0, 1e-3);
    EXPECT_NEAR(p.y.to_f64() + u.y.to_f64() * time - 0.5 * 9.81 * time * time, 0.5, 1e-3);
    EXPECT_NEAR(p.z.to_f64() + u.z.to_f64() * time, 30.0, 1e-3);
    EXPECT_TRUE(run.pieces[s.piece]->awake);

    // On target and reloading, the turret writes nothing: a copied run keeps
    // sharing its features.
    const bodies::PiecesRun copy = run;
    pools_tick(s.scene.pieces, s.scene.floor, run, s.car, 900);
    EXPECT_EQ(run.features.get(), copy.features.get());
}

TEST(Turret, HoldsStillOutOfRangeOrOutsideItsCone) {
    for (const Vec3 car : {v(0, 0.5, 81), v(0, 0.5, -30)}) {
        TurretScene s;
        s.car.position = car;
        bodies::PiecesRun run = s.scene.run();
        const bodies::PiecesRun before = run;
        for (std::uint64_t t = 0; t < 50; ++t) pools_tick(s.scene.pieces, s.scene.floor, run, s.car, t);
        // Nothing written, nothing copied.
        EXPECT_EQ(run.features.get(), before.features.get());
        EXPECT_EQ(run.pieces[s.piece].get(), before.pieces[s.piece].get());
    }
}

TEST(Turret, WithNoParkedRoundItTurnsButHoldsItsFire) {
    TurretScene s;
    s.pool.reuse_parked = true;  // the rounds start on the ground, not parked
    bodies::PiecesRun run = s.scene.run();
    for (std::uint64_t t = 0; t < 100; ++t) pools_tick(s.scene.pieces, s.scene.floor, run, s.car, t);
    EXPECT_EQ(run.features->pools[0].last_shot, std::nullopt);
    EXPECT_GT(degrees_between(run.features->pools[0].aim, v(0, 0, 1)), 5.0);
}

TEST(Pool, FiresTheTickAfterItsTimerAndParksRoundsInItsBox) {
    FeatureScene scene;
    const std::size_t piece = scene.add_piece({v(10, 0.25, 0), v(12, 0.25, 0)});
    PoolSpec& pool = scene.add_pool(piece, v(0, 1, 0), Quat::identity(), f(8));
    pool.timer = scene.timer_at(0);
    pool.life = 100;
    // The park box holds the second cube where it starts.
    pool.park = track::Obb{v(12, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), f(1), f(1), f(1)};
    // Without a timer or a turret a pool never fires.
    scene.add_pool(scene.add_piece({v(-10, 0.25, 0)}), v(0, 1, 0), Quat::identity(), f(8));
    bodies::PiecesRun run = scene.run();
    car::CarState car;

    pools_tick(scene.pieces, scene.floor, run, car, 0);
    // Parked at once, before any firing: back at its pose and lost.
    EXPECT_EQ(run.pieces[piece]->bodies[1], testing::body_at(v(12, 0.25, 0), true));
    EXPECT_EQ(run.features->pools[0].last_shot, std::nullopt);

    // The timer fired on tick 0: the pool fires on tick 1, along its axis.
    run.features.make_unique().timers[0] = {.started = true, .start = 0, .fired = true, .last = 0};
    pools_tick(scene.pieces, scene.floor, run, car, 1);
    EXPECT_EQ(run.features->pools[0].last_shot, 1u);
    EXPECT_EQ(run.pieces[piece]->bodies[0].velocity, v(0, 0, 8));
    EXPECT_EQ(run.pieces[piece]->bodies[0].position, v(0, 1, 0));
    pools_tick(scene.pieces, scene.floor, run, car, 2);
    EXPECT_EQ(run.features->pools[0].last_shot, 1u);

    // Its life time over, the round is parked again.
    pools_tick(scene.pieces, scene.floor, run, car, 100);
    EXPECT_FALSE(run.pieces[piece]->bodies[0].lost);
    pools_tick(scene.pieces, scene.floor, run, car, 101);
    EXPECT_TRUE(run.pieces[piece]->bodies[0].lost);
    EXPECT_EQ(run.features->pools[0].round_shots[0], std::nullopt);
    EXPECT_EQ(run.features->pools[1], FeaturesRun::make(scene.pieces).pools[1]);
}

}  // namespace
}  // namespace game::sim::features

namespace game::sim::features {
namespace {

// Where a throw from the barrel's tip comes down to height y (the later
// crossing).
Vec3 landing(const PoolSpec& pool, const Lob& lob, double y) {
    const Vec3 tip = pool.position + lob.direction * pool.turret->reach;
    const double vy = lob.direction.y.to_f64() * lob.speed.to_f64();
    const double drop = tip.y.to_f64() - y;
    const double time = (vy + std::sqrt(vy * vy + 2 * 9.81 * drop)) / 9.81;
    return {tip.x + lob.direction.x * lob.speed * Fixed(time), Fixed(y),
            tip.z + lob.direction.z * lob.speed * Fixed(time)};
}

// Ground from z = −200 to `edge` of one kind, beyond it of another.
collision::CollisionWorld two_grounds(double edge, track::SurfaceKind near, track::SurfaceKind far) {
    std::vector<collision::Triangle> tris;
    const auto quad = [&](double z0, double z1, track::SurfaceKind kind) {
        const Vec3 a = v(-200, 0, z0), b = v(-200, 0, z1), c = v(200, 0, z1), d = v(200, 0, z0);
        tris.push_back(*collision::make_triangle(a, b, c, kind));
        tris.push_back(*collision::make_triangle(a, c, d, kind));
    };
    quad(-200, edge, near);
    quad(edge, 200, far);
    return collision::CollisionWorld::hierarchy(std::move(tris));
}

TEST(Turret, EveryFewShotsItAimsAtTheRoadAhead) {
    TurretScene s;
    s.pool.turret->ahead_every = 2;
    s.pool.turret->ahead_secs = f(1);
    s.car.velocity = v(0, 0, 10);
    const bodies::PiecesRun run = s.scene.run();
    PoolRun state = run.features->pools[0];
    const TurretSpec& turret = *s.pool.turret;

    // The first shot goes at the car, led by its flight.
    const std::optional<Lob> direct = turret_solution(s.pool, turret, state, true, s.scene.floor, s.car);
    ASSERT_TRUE(direct.has_value());
    EXPECT_NEAR(landing(s.pool, *direct, 0.5).z.to_f64(), 30 + 10 * direct->time.to_f64(), 1e-3);

    // The second onto the road where the car will be a second and a flight
    // later.
    state.next_round = 1;
    const std::optional<Lob> road = turret_solution(s.pool, turret, state, true, s.scene.floor, s.car);
    ASSERT_TRUE(road.has_value());
    const Vec3 down = landing(s.pool, *road, 0);
    EXPECT_NEAR(down.x.to_f64(), 0.0, 1e-9);
    EXPECT_GT(down.z.to_f64(), 40.0);
    EXPECT_NEAR(down.z.to_f64(), 30 + 10 * (1 + road->time.to_f64()), 0.05);

    // Not on the ground under the car, or under a wall: at the car after all.
    for (const auto& [near, far] : {std::pair{track::SurfaceKind::Asphalt, track::SurfaceKind::Grass},
                                    std::pair{track::SurfaceKind::Wall, track::SurfaceKind::Wall}}) {
        const collision::CollisionWorld ground = two_grounds(35, near, far);
        const std::optional<Lob> fallback = turret_solution(s.pool, turret, state, true, ground, s.car);
        ASSERT_TRUE(fallback.has_value());
        EXPECT_EQ(fallback->direction, direct->direction);
        EXPECT_EQ(fallback->speed, direct->speed);
    }
}

}  // namespace
}  // namespace game::sim::features
