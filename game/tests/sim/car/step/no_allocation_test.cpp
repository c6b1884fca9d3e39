// Counts the program's heap allocations while a warm thread steps a car: the
// step's lists live in the thread's scratch and keep their capacity.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/course.hpp"

// The replacements pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The standard library's temporary buffers come through the non-throwing
// forms: they must pair with the same free as the others.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace game::sim::car::step {
namespace {

TEST(CarStep, AllocatesNothingOnceWarm) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::golden_course();
    const std::vector<wire::WireInput> script = testing::golden_script(2000);
    CarState state = CarState::spawn_on_ground(params, world, testing::v3(0, 0, 0), testing::v3(0, 0, 1));
    const Surroundings around{world, {}, {}, 0};
    force_hull_search(HullSearch::sequential);
    for (std::size_t tick = 0; tick < 1000; ++tick) {
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
    }
    counting = true;
    for (std::size_t tick = 1000; tick < 2000; ++tick) {
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
    }
    counting = false;
    force_hull_search(HullSearch::automatic);
    EXPECT_EQ(allocations.load(), 0u);
}

}  // namespace
}  // namespace game::sim::car::step
