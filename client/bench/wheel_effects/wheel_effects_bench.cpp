// What one drawn frame of a car's wheel effects costs at the world's caps
// (1,800 puffs, 2,500 bits, 500 sparks, 64 unchanged mark chunks) against
// only copying 4,800 default particles into the three nodes. The goal is
// the first at most six times the second, both measured in the same run;
// unchanged chunks upload nothing (the upload count stays put).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/effects/wheel_effects/nodes.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace {

namespace we = client::effects::wheel_effects;
namespace ks = kelvane_impl::scene;

struct AtCaps {
    ks::Scene scene;
    we::WheelEffects fx;

    AtCaps() : fx(make(scene)) {
        we::FxWorld& w = fx.world;
        const auto dust = *we::profile(game::track::SurfaceKind::Dirt, w.tune).dust;
        const auto bits = *we::profile(game::track::SurfaceKind::Gravel, w.tune).bits;
        for (std::size_t i = 0; i < we::max_puffs; ++i) {
            w.puff(dust, {w.unit() * 10, 0.5f, w.unit() * 10}, {0, 1, 0}, {}, 0.0f);
            w.puffs.back().age = 0.01f + 0.001f * static_cast<float>(i % 1000);
        }
        for (std::size_t i = 0; i < we::max_bits; ++i) {
            w.bit(bits, {w.unit() * 10, 0.2f, w.unit() * 10}, {0, 1, 0}, {}, 0.0f);
            w.bits.back().age = 0.01f;
        }
        for (std::size_t i = 0; i < we::max_sparks; ++i) {
            we::Spark s;
            s.pos = {w.unit() * 10, 0.3f, w.unit() * 10};
            s.vel = {3, 2, 1};
            s.age = 0.05f;
            s.life = 0.5f;
            w.sparks.push_back(s);
        }
        // 64 chunks, each of one carrier of its own so none is shared.
        we::MarkPoint p;
        p.half_width = 0.1f;
        p.opacity = 0.5f;
        for (std::uint64_t c = 0; c < we::max_chunks; ++c) {
            p.position = {0, 0, 0};
            w.marks.lay(0, game::track::SurfaceKind::Asphalt, 1, 1, c, p);
            p.position = {0, 0, 1};
            w.marks.lay(0, game::track::SurfaceKind::Asphalt, 1, 1, c, p);
        }
        carriers.movers.assign(we::max_chunks, {true, glm::quat(1, 0, 0, 0), glm::vec3(0.0f)});
        fx.sync(scene, view, carriers);  // the meshes made once
    }

    static we::WheelEffects make(ks::Scene& scene) {
        std::filesystem::current_path(VELARKIN_SOURCE_DIR);
        return we::WheelEffects::new_in(scene, {}, 0);
    }

    we::FxView view;
    we::Carriers carriers;
};

void BM_SyncAtCaps(benchmark::State& state) {
    AtCaps caps;
    const std::uint32_t uploads = caps.fx.uploads;
    for (auto _ : state) caps.fx.sync(caps.scene, caps.view, caps.carriers);
    if (caps.fx.uploads != uploads) state.SkipWithError("unchanged chunks were uploaded");
}
BENCHMARK(BM_SyncAtCaps)->Unit(benchmark::kMicrosecond);

void BM_CopyDefaultParticles(benchmark::State& state) {
    AtCaps caps;
    auto& graph = caps.scene.graph;
    const std::vector<ks::particle_system::Particle> puffs(we::max_puffs), bits(we::max_bits),
        sparks(we::max_sparks);
    for (auto _ : state)
        for (const auto& [node, list] :
             {std::pair{caps.fx.puff_node, &puffs}, std::pair{caps.fx.bit_node, &bits},
              std::pair{caps.fx.spark_node, &sparks}})
            graph.try_get_mut(node)->cast_mut<ks::particle_system::ParticleSystem>()->replace_particles(
                *list);
}
BENCHMARK(BM_CopyDefaultParticles)->Unit(benchmark::kMicrosecond);

}  // namespace
