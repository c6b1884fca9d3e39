// The collision world against Embree 3 on the same triangles and rays: the
// build, and single rays cast one at a time. Embree serves only as a
// yardstick here; the game never links it.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/subdivision.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/collision/terrain.hpp"

namespace game::sim::collision {
namespace {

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

    // Embree on at most `threads` threads of its own.
    explicit EmbreeScene(int threads = 1)
        : device(rtcNewDevice(fmt::format("threads={}", threads).c_str())) {}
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

// The thread counts a build is measured at: one, two and eight, fixed
// whatever the machine's own concurrency (an arena of exactly that many).
void thread_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Arg(8);
}

// The pool is allowed exactly that many threads (more than the machine's
// default when it runs pinned to fewer cores), and the work runs in an arena
// of that many.
template <class Work>
void in_arena(int threads, Work&& work) {
    const tbb::global_control allowed(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads);
    arena.execute(std::forward<Work>(work));
}

void BM_WorldBuild(benchmark::State& state) {
    in_arena(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<game::track::SurfacedTriangle> input = terrain();
            state.ResumeTiming();
            auto built = CollisionWorld::build(std::move(input));
            benchmark::DoNotOptimize(built);
        }
    });
    state.counters["triangles"] = static_cast<double>(terrain().size());
}
BENCHMARK(BM_WorldBuild)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build's stages one by one, each from the input the stage before it
// hands over, so that the stage table adds up to the whole build: cutting
// and records, the first tree, the inside parts and their application (a
// rebuilt tree), the buried tops and theirs (the last tree, with the records
// ray casts walk), and the edge flags. The trees between passes have no
// records, as in the build.
struct Stages {
    std::vector<Triangle> records;
    CollisionWorld first;
    std::vector<Covering> inside;
    CollisionWorld pressed;
    std::vector<Covering> buried;
    CollisionWorld cleaned;
};

const Stages& stages() {
    static const Stages all = [] {
        Stages s;
        const auto cut = subdivided(terrain(), max_world_triangles);
        if (!cut) std::abort();
        for (const auto& t : *cut) {
            if (auto r = make_triangle(t.a, t.b, t.c, t.surface)) s.records.push_back(*r);
        }
        s.first = indexed(s.records, Records::Without);
        s.inside = inside_parts(s.first);
        s.pressed = lessened(s.first, s.inside, Records::Without);
        s.buried = buried_tops(s.pressed);
        s.cleaned = lessened(s.pressed, s.buried, Records::With);
        return s;
    }();
    return all;
}

enum class Stage : std::int64_t { Cut, Tree, Inside, ApplyInside, Buried, ApplyBuried, EdgeFlags };

void BM_WorldBuildStage(benchmark::State& state) {
    const Stages& s = stages();
    const auto stage = static_cast<Stage>(state.range(0));
    in_arena(static_cast<int>(state.range(1)), [&] {
        for (auto _ : state) {
            switch (stage) {
                case Stage::Cut: {
                    state.PauseTiming();
                    std::vector<game::track::SurfacedTriangle> input = terrain();
                    state.ResumeTiming();
                    // As the build does it: counted first, then cut into records.
                    const auto pieces =
                        subdivide(input, max_world_triangles, [](const game::track::SurfacedTriangle&) {});
                    std::vector<Triangle> records;
                    records.reserve(static_cast<std::size_t>(*pieces));
                    const auto cut = subdivide(std::move(input), max_world_triangles,
                                               [&](const game::track::SurfacedTriangle& t) {
                                                   if (auto r = make_triangle(t.a, t.b, t.c, t.surface))
                                                       records.push_back(*r);
                                               });
                    benchmark::DoNotOptimize(cut);
                    benchmark::DoNotOptimize(records);
                    break;
                }
                case Stage::Tree: {
                    state.PauseTiming();
                    std::vector<Triangle> records = s.records;
                    state.ResumeTiming();
                    benchmark::DoNotOptimize(indexed(std::move(records), Records::Without));
                    break;
                }
                case Stage::Inside:
                    benchmark::DoNotOptimize(inside_parts(s.first));
                    break;
                case Stage::ApplyInside: {
                    state.PauseTiming();
                    CollisionWorld w = s.first;
                    state.ResumeTiming();
                    benchmark::DoNotOptimize(lessened(std::move(w), s.inside, Records::Without));
                    break;
                }
                case Stage::Buried:
                    benchmark::DoNotOptimize(buried_tops(s.pressed));
                    break;
                case Stage::ApplyBuried: {
                    state.PauseTiming();
                    CollisionWorld w = s.pressed;
                    state.ResumeTiming();
                    benchmark::DoNotOptimize(lessened(std::move(w), s.buried, Records::With));
                    break;
                }
                case Stage::EdgeFlags: {
                    state.PauseTiming();
                    std::vector<Triangle> triangles = s.cleaned.triangles;
                    state.ResumeTiming();
                    mark_edges(triangles);
                    benchmark::DoNotOptimize(triangles);
                    break;
                }
            }
        }
    });
}
BENCHMARK(BM_WorldBuildStage)
    ->ArgNames({"stage", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Our tree alone against Embree's whole build of the same cleaned triangles,
// at the same number of threads.
void BM_WorldHierarchyOnly(benchmark::State& state) {
    in_arena(static_cast<int>(state.range(0)), [&] {
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<Triangle> triangles = world().triangles;
            state.ResumeTiming();
            auto built = CollisionWorld::hierarchy(std::move(triangles));
            benchmark::DoNotOptimize(built);
        }
    });
}
BENCHMARK(BM_WorldHierarchyOnly)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbreeBuild(benchmark::State& state) {
    EmbreeScene embree(static_cast<int>(state.range(0)));
    for (auto _ : state) embree.build(world().triangles);
}
BENCHMARK(BM_EmbreeBuild)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Every ray of the set once per iteration, ours and Embree's: a fixed amount
// of work, so that an instruction count (callgrind) divided by the rays is the
// same from run to run on a busy machine.
void BM_WorldRaycastSweep(benchmark::State& state) {
    const CollisionWorld& w = world();
    const auto& all = rays();
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const Ray& r : all) {
            const auto hit = w.raycast(r.origin, r.direction, r.length);
            hits += hit.has_value();
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["tris"] = static_cast<double>(w.triangles.size());
    state.counters["leaf_bytes"] = static_cast<double>(w.ray.leaves.size() * sizeof(double));
    state.counters["records"] = static_cast<double>(w.ray.nodes.size());
}
BENCHMARK(BM_WorldRaycastSweep)->Unit(benchmark::kMillisecond);

void BM_EmbreeRaycastSweep(benchmark::State& state) {
    EmbreeScene embree;
    embree.build(world().triangles);
    const auto& all = rays();
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const Ray& r : all) {
            const bool hit = embree.cast(r);
            hits += hit;
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmbreeRaycastSweep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game::sim::collision
