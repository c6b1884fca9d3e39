#include "game/sim/collision/faces4.hpp"

#include <atomic>

namespace game::sim::collision {

namespace {

std::atomic<bool> two_lane_forced{false};

bool processor_has_avx2() {
    // Asked once per process; every later query reads the answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace

LaneForm lane_form() {
    if (two_lane_forced.load(std::memory_order_relaxed)) return LaneForm::TwoLane;
    return processor_has_avx2() ? LaneForm::Avx2 : LaneForm::TwoLane;
}

void force_two_lane_form(bool forced) {
    two_lane_forced.store(forced, std::memory_order_relaxed);
}

}  // namespace game::sim::collision
