// Access by handle against plain vector indexing, the engine's time-limited
// lock against a plain mutex, and interning a name the table already holds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/sync/mutex.hpp"

namespace {

constexpr std::uint32_t object_count = 4096;

struct Body {
    float position[3];
    float velocity[3];
    std::uint32_t flags;
};

// The same pseudo-random walk over the objects for both containers.
std::vector<std::uint32_t> walk() {
    std::mt19937 random(7);
    std::vector<std::uint32_t> order(object_count * 4);
    for (std::uint32_t& i : order) i = random() % object_count;
    return order;
}

void vector_indexing(benchmark::State& state) {
    std::vector<Body> bodies(object_count, Body{{1, 2, 3}, {0, 0, 0}, 1});
    const std::vector<std::uint32_t> order = walk();
    for (auto _ : state) {
        float sum = 0;
        for (std::uint32_t i : order) sum += bodies[i].position[1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(order.size()));
}
BENCHMARK(vector_indexing);

void pool_borrow_by_handle(benchmark::State& state) {
    kelvane_core::pool::Pool<Body> pool;
    std::vector<kelvane_core::pool::Handle<Body>> handles;
    for (std::uint32_t i = 0; i < object_count; ++i)
        handles.push_back(pool.spawn(Body{{1, 2, 3}, {0, 0, 0}, 1}));
    std::vector<kelvane_core::pool::Handle<Body>> order;
    for (std::uint32_t i : walk()) order.push_back(handles[i]);
    for (auto _ : state) {
        float sum = 0;
        for (auto handle : order) sum += pool.borrow(handle).position[1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(order.size()));
}
BENCHMARK(pool_borrow_by_handle);

void std_mutex_lock(benchmark::State& state) {
    std::mutex mutex;
    int value = 0;
    for (auto _ : state) {
        std::lock_guard guard(mutex);
        ++value;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(std_mutex_lock);

void safe_lock_uncontended(benchmark::State& state) {
    kelvane_core::sync::Mutex<int> mutex;
    for (auto _ : state) {
        auto guard = mutex.safe_lock();
        ++*guard;
        benchmark::DoNotOptimize(*guard);
    }
}
BENCHMARK(safe_lock_uncontended);

void intern_known_name(benchmark::State& state) {
    const kelvane_core::sstorage::ImmutableString kept("lightmapTexture");
    for (auto _ : state) {
        kelvane_core::sstorage::ImmutableString name("lightmapTexture");
        benchmark::DoNotOptimize(name.hash());
    }
}
BENCHMARK(intern_known_name);

}  // namespace
