// What the ambient life costs a frame.
//
// A life step of a flock of 4,000 starlings, their seven neighbours found
// through the grid, against the same step with the neighbours found over
// all pairs: the goal is the first at most 0.3 × the second.
//
// A frame of the swarms test map's life (client/tests/maps/swarms_map.hpp:
// 600 starlings, a skein, 12 holograms, a fishing fleet, a plane and two
// jets, a far trail) with no life step due, against a frame that runs one:
// the goal is the first at most 0.3 × the second. Both pairs in one run.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace life = client::life;
namespace sc = game::scenery;

life::Murmuration big_flock() {
    const auto look = client::settings::look_tune::LookTune::stock();
    life::Murmuration flock = life::build_murmuration(sc::Murmuration{4000, 120.0f}, 12345, glm::vec3(0.0f),
                                                      look.starling_spacing, look.starling_cruise, 1.7f);
    // Past the start, where the cloud has gathered.
    for (int i = 0; i < 60; ++i) life::step_murmuration(flock, look);
    return flock;
}

void BM_FlockStepThroughTheGrid(benchmark::State& state) {
    const auto look = client::settings::look_tune::LookTune::stock();
    life::Murmuration flock = big_flock();
    for (auto _ : state) life::step_murmuration(flock, look, life::NeighbourSearch::Grid);
    state.counters["birds"] = static_cast<double>(flock.birds.size());
}
BENCHMARK(BM_FlockStepThroughTheGrid)->Unit(benchmark::kMillisecond);

void BM_FlockStepOverAllPairs(benchmark::State& state) {
    const auto look = client::settings::look_tune::LookTune::stock();
    life::Murmuration flock = big_flock();
    for (auto _ : state) life::step_murmuration(flock, look, life::NeighbourSearch::AllPairs);
    state.counters["birds"] = static_cast<double>(flock.birds.size());
}
BENCHMARK(BM_FlockStepOverAllPairs)->Unit(benchmark::kMillisecond);

// The swarms map's life, placed as the map places it.
struct MapLife {
    ks::Scene scene = ks::Scene::create();
    life::Swarms swarms;
    float now = 40.0f;

    MapLife() {
        std::filesystem::current_path(VELARKIN_SOURCE_DIR);
        const auto root =
            ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene.graph);
        std::vector<life::PlacedSwarm> placed{
            {sc::Murmuration{600, 40.0f}, 1, {-60, 60, 250}},
            {sc::Skein{9, 0, 1200, 15, 200, 0}, 2, {40, 70, 180}},
            {sc::Holograms{12, 80.0f}, 3, {0, 60, 200}},
            {sc::Fleet{sc::Vessel::Fishing, 3, 50, 5, 1, 0, false}, 4, {75, 0, 130}},
            {sc::Flight{sc::Craft::Plane, 1, 0, 1500, 40, 60, 2.6458f, 300, 1, 0}, 5, {-20, 70, 200}},
            {sc::Flight{sc::Craft::Jet, 2, 0, 8000, 200, 120, 0.875f, 300, 1, 0}, 6, {0, 350, 3000}},
        };
        std::vector<life::FarTrail> far{{{-300, 900, 3500}, {1, 0, 0}, 30000, 600, 0.4767f}};
        swarms = life::Swarms::make(scene.graph, root, std::move(placed), std::move(far));
        for (int i = 0; i < 10; ++i) step();  // every list grown
    }
    // A frame one life step after the last.
    void step() {
        now += life::life_step;
        swarms.place(scene.graph, now);
    }
    // A frame at the same moment: nothing to step.
    void redraw() { swarms.place(scene.graph, now); }
};

void BM_MapFrameWithoutAStep(benchmark::State& state) {
    MapLife map;
    for (auto _ : state) map.redraw();
}
BENCHMARK(BM_MapFrameWithoutAStep)->Unit(benchmark::kMicrosecond);

void BM_MapFrameWithAStep(benchmark::State& state) {
    MapLife map;
    for (auto _ : state) map.step();
}
BENCHMARK(BM_MapFrameWithAStep)->Unit(benchmark::kMicrosecond);

}  // namespace
