#include "game/sim/bodies/work.hpp"

namespace game::sim::bodies {

namespace {

// One buffer per thread, kept warm from tick to tick.
thread_local Work thread_work;

}  // namespace

Work Work::take() {
    return std::exchange(thread_work, Work{});
}

void Work::put(Work work) {
    thread_work = std::move(work);
}

}  // namespace game::sim::bodies
