// The features' work of one racing tick (`Work::prepare` and
// `Work::after_step`, no bodies simulated in between) on a track with four
// turrets leading a moving car, the road ahead every other shot, sixteen
// burning thrusters, four push zones and sixteen timers; against the same
// calls on a track without features.

#include <benchmark/benchmark.h>

#include "game/sim/bodies/work.hpp"
#include "game/tests/sim/features/feature_scene.hpp"

namespace {

using namespace game::sim;
using features::testing::FeatureScene;
using features::testing::v;

FeatureScene busy_track() {
    FeatureScene scene;
    for (int i = 0; i < 4; ++i) {
        std::vector<Vec3> spots;
        for (int k = 0; k < 8; ++k) spots.push_back(v(150 + i, 0.25, -150 + k));
        const std::size_t piece = scene.add_piece(spots);
        features::PoolSpec& pool = scene.add_pool(piece, v(-30 + 20 * i, 3, 0), Quat::identity(), Fixed(60));
        pool.turret = FeatureScene::turret(200);
        pool.turret->reload = 40;
        pool.turret->ahead_every = 2;
        pool.turret->ahead_secs = Fixed(0.5);
        pool.life = 300;
    }
    for (int i = 0; i < 16; ++i) {
        const std::size_t piece = scene.add_piece({v(-100 + 10 * i, 0.25, 100)});
        const std::size_t timer = scene.add_timer(features::testing::when(i, 0, 20));
        scene.add_thruster(piece, 0, v(0, 1, 0), Fixed(50), 10, timer);
    }
    for (int i = 0; i < 4; ++i) scene.add_zone(v(-60 + 40 * i, 1, 60), v(5, 1, 5), v(0, 5, 0));
    return scene;
}

void run_ticks(benchmark::State& state, const FeatureScene& scene) {
    bodies::PiecesRun run = scene.run();
    bodies::Work work;
    car::CarState car;
    car.position = v(0, 0.5, 40);
    car.velocity = v(8, 0, 3);
    car.angular_velocity = v(0, 0.4, 0);
    std::uint64_t tick = 240;
    for (auto _ : state) {
        benchmark::DoNotOptimize(work.prepare(scene.pieces, scene.floor, run, car, tick));
        work.after_step(scene.pieces, run, tick);
        ++tick;
    }
}

void BM_FeaturesTick(benchmark::State& state) {
    static const FeatureScene scene = busy_track();
    run_ticks(state, scene);
}
BENCHMARK(BM_FeaturesTick);

void BM_FeaturesTickWithout(benchmark::State& state) {
    static const FeatureScene scene;
    run_ticks(state, scene);
}
BENCHMARK(BM_FeaturesTickWithout);

}  // namespace
