// What one drawn frame of the track's air costs at the most specks (2600:
// density 1 out to 1000 m) against only copying 2600 default particles into
// the same particle node. The goal is the first at most four times the
// second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <vector>

#include "client/session/air.hpp"
#include "client/session/frame/air_specks.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace {

namespace ks = kelvane_impl::scene;
namespace session = client::session;

struct ThickAir {
    ks::Scene scene;
    session::AirRecord air;

    ThickAir() {
        game::scenery::Air settings;
        settings.density = 1.0f;
        settings.range = 1000.0f;
        settings.size = 0.04f;
        settings.color = {1.0f, 0.95f, 0.9f};
        settings.opacity = 0.7f;
        settings.fall = 0.3f;
        settings.wind = 1.5f;
        settings.wind_angle = 30.0f;
        settings.swirl = 0.6f;
        settings.streak = 1.0f;
        air = *session::make_air(scene, settings, client::car::car_mesh::CarLook{},
                                 ks::particle_system::ParticleSystem::new_particle_material());
    }
};

void BM_AirSpecksPass(benchmark::State& state) {
    ThickAir thick;
    const client::settings::look_tune::LookTune look;
    session::frame::AirView view{{3.0f, 2.0f, -7.0f}, {3.0f, 2.0f, 10.0f}, 70.0f, 720.0f};
    float t = 100.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        view.eye.z += 0.5f;
        view.target.z += 0.5f;
        session::frame::place_air(thick.scene, thick.air, view, t, look);
        benchmark::DoNotOptimize(thick.air.specks.data());
    }
    state.counters["specks"] = static_cast<double>(thick.air.count);
    state.counters["kept"] = static_cast<double>(thick.air.specks.size());
}
BENCHMARK(BM_AirSpecksPass)->Unit(benchmark::kMicrosecond);

void BM_AirCopyDefaultParticles(benchmark::State& state) {
    ThickAir thick;
    const std::vector<ks::particle_system::Particle> particles(session::most_air_specks);
    auto& graph = thick.scene.graph;
    for (auto _ : state)
        graph.try_get_mut(thick.air.node)
            ->cast_mut<ks::particle_system::ParticleSystem>()
            ->replace_particles(particles);
}
BENCHMARK(BM_AirCopyDefaultParticles)->Unit(benchmark::kMicrosecond);

}  // namespace
