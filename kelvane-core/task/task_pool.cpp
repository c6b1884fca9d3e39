#include "kelvane-core/task/task_pool.hpp"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "common/cpus.hpp"

namespace kelvane_core::task {

namespace {

// Runs a root until it waits or ends; true when it ended.
bool run_root(TaskRoot& root, const std::shared_ptr<TaskRoot>& shared, std::coroutine_handle<> whole) {
    auto saved = detail::current;
    detail::current.root = &root;
    detail::current.weak = shared;
    root.resume_point.resume();
    detail::current = saved;
    return whole.done();
}

enum RootState : int { idle, queued, running, running_woken, finished };

}  // namespace

struct TaskPool::Queue {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::deque<std::shared_ptr<PoolRoot>> queue;
    std::unordered_set<std::shared_ptr<PoolRoot>> live;
    bool stopping = false;

    // Queues a root again; nothing once the pool is stopping.
    void enqueue(std::shared_ptr<PoolRoot> root) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            queue.push_back(std::move(root));
        }
        work_ready.notify_one();
    }
};

namespace {
// The root a worker of some pool is running on this thread, if any.
thread_local const TaskRoot* running_here = nullptr;
}  // namespace

class TaskPool::PoolRoot final : public TaskRoot, public std::enable_shared_from_this<PoolRoot> {
public:
    PoolRoot(std::shared_ptr<Queue> queue, Task<void> task)
        : queue_(std::move(queue)), task_(std::move(task)) {
        resume_point = task_.handle();
    }

    void schedule() override {
        int state = state_.load();
        for (;;) {
            if (state == idle) {
                if (state_.compare_exchange_weak(state, queued)) {
                    queue_->enqueue(shared_from_this());
                    return;
                }
            } else if (state == running) {
                if (state_.compare_exchange_weak(state, running_woken)) return;
            } else {
                return;
            }
        }
    }

    // Runs once; true when the task ended.
    bool run() {
        state_.store(running);
        const TaskRoot* outer = std::exchange(running_here, this);
        const bool ended = run_root(*this, shared_from_this(), task_.handle());
        running_here = outer;
        if (ended) {
            state_.store(finished);
            return true;
        }
        int expected = running;
        if (!state_.compare_exchange_strong(expected, idle)) {
            state_.store(queued);
            queue_->enqueue(shared_from_this());
        }
        return false;
    }

    bool runs_here() const { return running_here == this; }
    Task<void>& task() { return task_; }

private:
    std::shared_ptr<Queue> queue_;
    std::atomic<int> state_{queued};
    Task<void> task_;
};

// A worker's loop. It holds the queue, not the pool: the pool may be gone
// when the worker is back from a task that dropped it.
void TaskPool::run_worker(std::shared_ptr<Queue> shared, std::string name) {
    common::set_thread_name(name);
    for (;;) {
        std::shared_ptr<PoolRoot> root;
        {
            std::unique_lock lock(shared->mutex);
            shared->work_ready.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->stopping) return;
            root = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        if (root->run()) {
            std::shared_ptr<PoolRoot> last;
            {
                std::lock_guard lock(shared->mutex);
                auto found = shared->live.find(root);
                if (found != shared->live.end()) {
                    last = *found;
                    shared->live.erase(found);
                }
            }
            last.reset();
        }
        // A finished task's frame goes here, outside the lock; so does that
        // of a task that was running when its pool went, now that it waits.
        root.reset();
    }
}

TaskPool::TaskPool(std::size_t workers, std::string name) : queue_(std::make_shared<Queue>()) {
    if (workers == 0) workers = common::usable_cpus_or_one();
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back(run_worker, queue_, fmt::format("{}-{}", name, i));
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->work_ready.notify_all();
    const std::thread::id here = std::this_thread::get_id();
    for (auto& thread : threads_) {
        // Dropped by one of its own tasks: this worker is let go, and leaves
        // once it is back from that task.
        if (thread.get_id() == here)
            thread.detach();
        else
            thread.join();
    }
    // Unfinished tasks are destroyed outside the lock: their destructors may
    // wake other tasks, which then find the pool stopping and stay put. The
    // one running on this thread, if any, is its worker's to destroy.
    std::unordered_set<std::shared_ptr<PoolRoot>> live;
    std::deque<std::shared_ptr<PoolRoot>> queue;
    {
        std::lock_guard lock(queue_->mutex);
        live.swap(queue_->live);
        queue.swap(queue_->queue);
    }
    queue.clear();
    for (auto& root : live)
        if (!root->runs_here()) root->task() = Task<void>();
    live.clear();
}

void TaskPool::spawn(Task<void> task) {
    auto root = std::make_shared<PoolRoot>(queue_, std::move(task));
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) return;
        queue_->live.insert(root);
        queue_->queue.push_back(root);
    }
    queue_->work_ready.notify_one();
}

namespace detail {

namespace {
class BlockingRoot final : public TaskRoot {
public:
    void schedule() override {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        ready.notify_one();
    }
    std::mutex mutex;
    std::condition_variable ready;
    bool woken = false;
};
}  // namespace

void run_blocking(Task<void>& task) {
    auto root = std::make_shared<BlockingRoot>();
    root->resume_point = task.handle();
    while (!run_root(*root, root, task.handle())) {
        std::unique_lock lock(root->mutex);
        root->ready.wait(lock, [&] { return root->woken; });
        root->woken = false;
    }
}

}  // namespace detail

}  // namespace kelvane_core::task
