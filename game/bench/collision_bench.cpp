// The collision world against Embree 3 on the same triangles and rays: the
// build, and single rays cast one at a time. Embree serves only as a
// yardstick here; the game never links it.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cstdint>
#include <vector>

#include "game/sim/collision/world.hpp"
#include "game/tests/collision/terrain.hpp"

namespace {

using namespace game::sim;
using namespace game::sim::collision;

const std::vector<game::track::SurfacedTriangle>& terrain() {
    static const auto triangles = testing::terrain();
    return triangles;
}

const CollisionWorld& world() {
    static const CollisionWorld built = [] {
        auto w = CollisionWorld::build(terrain());
        if (!w) std::abort();
        return std::move(w->world);
    }();
    return built;
}

struct Ray {
    Vec3 origin;
    Vec3 direction;
    Fixed length;
};

// Rays as the game casts them: mostly short probes down at the ground (wheels,
// spawns, cameras), and some long slanting ones across the landscape.
const std::vector<Ray>& rays() {
    static const std::vector<Ray> all = [] {
        std::vector<Ray> out;
        for (int i = 0; i < 65536; ++i) {
            const double x = 2 + testing::lattice_value(i, 20, 9) * 440;
            const double z = 2 + testing::lattice_value(i, 21, 9) * 440;
            const double y = testing::ground_height(x, z);
            if (i % 4 != 3) {
                out.push_back({testing::point(x, y + 1.5, z), testing::point(0, -1, 0), Fixed(3.0)});
            } else {
                const Vec3 d = testing::point(testing::lattice_value(i, 22, 9) - 0.5, -0.3,
                                              testing::lattice_value(i, 23, 9) - 0.5)
                                   .normalized();
                out.push_back({testing::point(x, y + 8, z), d, Fixed(200.0)});
            }
        }
        return out;
    }();
    return all;
}

// The world's triangles (after cleaning) in single precision for Embree.
struct EmbreeScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    EmbreeScene() : device(rtcNewDevice(nullptr)) {}
    ~EmbreeScene() {
        if (scene) rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    void build(const std::vector<Triangle>& triangles) {
        if (scene) rtcReleaseScene(scene);
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles.size() * 3));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const Triangle& t = triangles[i];
            const Vec3* corners[3] = {&t.a, &t.b, &t.c};
            for (int k = 0; k < 3; ++k) {
                vertices[(i * 3 + k) * 3 + 0] = static_cast<float>(corners[k]->x.to_f64());
                vertices[(i * 3 + k) * 3 + 1] = static_cast<float>(corners[k]->y.to_f64());
                vertices[(i * 3 + k) * 3 + 2] = static_cast<float>(corners[k]->z.to_f64());
                indices[i * 3 + k] = static_cast<unsigned>(i * 3 + k);
            }
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }

    bool cast(const Ray& ray) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit{};
        hit.ray.org_x = static_cast<float>(ray.origin.x.to_f64());
        hit.ray.org_y = static_cast<float>(ray.origin.y.to_f64());
        hit.ray.org_z = static_cast<float>(ray.origin.z.to_f64());
        hit.ray.dir_x = static_cast<float>(ray.direction.x.to_f64());
        hit.ray.dir_y = static_cast<float>(ray.direction.y.to_f64());
        hit.ray.dir_z = static_cast<float>(ray.direction.z.to_f64());
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = static_cast<float>(ray.length.to_f64());
        hit.ray.mask = 0xFFFFFFFFu;
        hit.ray.flags = 0;
        hit.ray.time = 0.0f;
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        return hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
};

void BM_WorldBuild(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<game::track::SurfacedTriangle> input = terrain();
        state.ResumeTiming();
        auto built = CollisionWorld::build(std::move(input));
        benchmark::DoNotOptimize(built);
    }
    state.counters["triangles"] = static_cast<double>(terrain().size());
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldHierarchyOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Triangle> triangles = world().triangles;
        state.ResumeTiming();
        auto built = CollisionWorld::hierarchy(std::move(triangles));
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_WorldHierarchyOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbreeBuild(benchmark::State& state) {
    EmbreeScene embree;
    for (auto _ : state) embree.build(world().triangles);
}
BENCHMARK(BM_EmbreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldRaycast(benchmark::State& state) {
    const CollisionWorld& w = world();
    const auto& all = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = all[i++ & (all.size() - 1)];
        const auto hit = w.raycast(r.origin, r.direction, r.length);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WorldRaycast);

void BM_EmbreeRaycast(benchmark::State& state) {
    EmbreeScene embree;
    embree.build(world().triangles);
    const auto& all = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const bool hit = embree.cast(all[i++ & (all.size() - 1)]);
        hits += hit;
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmbreeRaycast);

}  // namespace
