#pragma once
// The actions a rigid body node holds for its next sync (forces, impulses,
// wake-ups, kinematic moves), behind the engine's time-limited lock so any
// thread may queue through a shared reference. A copy starts empty: queued
// actions belong to the node they were queued on. A flag beside the lock
// lets the sync of a node with nothing queued skip the lock.
//
// Every push, by any thread, also counts in `queued_action_count`: a graph
// that passes settled bodies over in its syncs walks them all again once
// the count has moved, since a push through a shared reference reaches a
// body without the graph seeing it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "kelvane-core/sync/mutex.hpp"

namespace kelvane_impl::scene::graph::physics {

namespace detail {
inline std::atomic<std::uint64_t> queued_actions{0};
}  // namespace detail

// How many actions were ever queued on any body, of either dimension.
inline std::uint64_t queued_action_count() {
    return detail::queued_actions.load(std::memory_order_acquire);
}

template <class Action>
class ActionQueue {
public:
    using Guard = typename kelvane_core::sync::Mutex<std::deque<Action>>::MutexGuard;

    ActionQueue() = default;
    ActionQueue(const ActionQueue&) {}
    ActionQueue& operator=(const ActionQueue&) { return *this; }
    ActionQueue(ActionQueue&& other) noexcept { *this = std::move(other); }
    ActionQueue& operator=(ActionQueue&& other) noexcept {
        if (this == &other) return *this;
        Guard theirs = other.queue_.safe_lock();
        *queue_.safe_lock() = std::move(*theirs);
        theirs->clear();
        queued_.store(other.queued_.exchange(false));
        return *this;
    }

    void push(Action action) const {
        Guard queue = queue_.safe_lock();
        queue->push_back(std::move(action));
        queued_.store(true, std::memory_order_release);
        detail::queued_actions.fetch_add(1, std::memory_order_release);
    }
    std::size_t size() const { return queue_.safe_lock()->size(); }
    // False only when nothing is queued; read without the lock.
    bool may_hold_actions() const { return queued_.load(std::memory_order_acquire); }
    // The queue, to be emptied by the holder of the guard.
    Guard lock() const {
        Guard queue = queue_.safe_lock();
        queued_.store(false, std::memory_order_release);
        return queue;
    }

private:
    mutable kelvane_core::sync::Mutex<std::deque<Action>> queue_;
    mutable std::atomic<bool> queued_{false};
};

}  // namespace kelvane_impl::scene::graph::physics
