#include "game/sim/collision/work.hpp"

#include "common/panic.hpp"

namespace game::sim::collision {

namespace {

struct ThreadWork {
    Work work;
    bool borrowed = false;
};

thread_local ThreadWork thread_work;

}  // namespace

WorkLoan::WorkLoan() : work_(&thread_work.work) {
    if (thread_work.borrowed) {
        common::panic("a thread's collision scratch is already borrowed: collision queries do not nest");
    }
    thread_work.borrowed = true;
}

WorkLoan::~WorkLoan() {
    thread_work.borrowed = false;
}

}  // namespace game::sim::collision
