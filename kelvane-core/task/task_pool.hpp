#pragma once
// The engine's task pool: worker threads of its own (loads block on file
// reads, so they stay off the simulation's data-parallel pool), each named
// "<name>-<index>". Spawned tasks run until they wait, and go on when they
// are woken. Dropping the pool joins its threads and destroys every task
// that has not finished (their frames run their destructors).
//
// The pool may be dropped by one of its own tasks: a load whose loader holds
// the resource manager that holds the pool, ending after everyone else let
// go. A thread cannot join itself, so that worker is let go instead; it
// leaves as soon as it is back from the task, touching nothing of the pool
// but the queue it shares with it. A task running when its pool went is
// destroyed once it waits or ends, never while it runs.

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelvane-core/task/task.hpp"

namespace kelvane_core::task {

class TaskPool {
public:
    // `workers` 0 takes one per processor the program may run on (its
    // affinity, at least one).
    explicit TaskPool(std::size_t workers = 0, std::string name = "kelvane-task");
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(Task<void> task);
    std::size_t worker_count() const { return threads_.size(); }

private:
    class PoolRoot;
    // What the workers and the task roots share with the pool; it lives as
    // long as the last of them.
    struct Queue;
    static void run_worker(std::shared_ptr<Queue> shared, std::string name);

    std::shared_ptr<Queue> queue_;
    std::vector<std::thread> threads_;
};

namespace detail {
void run_blocking(Task<void>& task);
}

// Runs a task on the calling thread to its end, sleeping while it waits.
template <class T>
T block_on(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        detail::run_blocking(task);
        task.take_result();
    } else {
        std::optional<T> out;
        auto wrapper = [](Task<T> inner, std::optional<T>& slot) -> Task<void> {
            slot.emplace(co_await std::move(inner));
        };
        Task<void> whole = wrapper(std::move(task), out);
        detail::run_blocking(whole);
        whole.take_result();
        return std::move(*out);
    }
}

}  // namespace kelvane_core::task
