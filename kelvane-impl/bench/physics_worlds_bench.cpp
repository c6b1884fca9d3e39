// What every scene pays each update for its two physics worlds when they
// hold nothing (the racing client's case): both worlds' steps against the
// bare engines' empty worlds stepped with the same settings, in one run.
// The goal is at most 2× the bare engines.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <btBulletDynamicsCommon.h>

#include "kelvane-impl/scene/dim2/physics/physics_world.hpp"
#include "kelvane-impl/scene/graph/physics/physics_world.hpp"

namespace {

constexpr float engine_dt = 1.0f / 60.0f;  // s

void BM_EmptyWorldsStep(benchmark::State& state) {
    kelvane_impl::scene::graph::physics::PhysicsWorld world;
    kelvane_impl::scene::dim2::physics::PhysicsWorld world2d;
    for (auto _ : state) {
        world.step(engine_dt, true);
        world2d.update(engine_dt, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyWorldsStep);

void BM_BareEmptyEnginesStep(benchmark::State& state) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broad_phase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broad_phase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    b2World world2d(b2Vec2(0.0f, -9.81f));
    for (auto _ : state) {
        world.stepSimulation(engine_dt, 0, engine_dt);
        world2d.Step(engine_dt, 4, 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareEmptyEnginesStep);

}  // namespace
