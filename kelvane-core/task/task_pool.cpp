#include "kelvane-core/task/task_pool.hpp"

#include <fmt/format.h>
#include <atomic>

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

class TaskPool::PoolRoot final : public TaskRoot, public std::enable_shared_from_this<PoolRoot> {
public:
    PoolRoot(TaskPool& pool, Task<void> task) : pool_(&pool), task_(std::move(task)) {
        resume_point = task_.handle();
    }

    void schedule() override {
        int state = state_.load();
        for (;;) {
            if (state == idle) {
                if (state_.compare_exchange_weak(state, queued)) {
                    pool_->enqueue(shared_from_this());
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
        const bool ended = run_root(*this, shared_from_this(), task_.handle());
        if (ended) {
            state_.store(finished);
            return true;
        }
        int expected = running;
        if (!state_.compare_exchange_strong(expected, idle)) {
            state_.store(queued);
            pool_->enqueue(shared_from_this());
        }
        return false;
    }

    Task<void>& task() { return task_; }

private:
    TaskPool* pool_;
    std::atomic<int> state_{queued};
    Task<void> task_;
};

TaskPool::TaskPool(std::size_t workers, std::string name) : name_(std::move(name)) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] { run_worker(i); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
    // Unfinished tasks are destroyed outside the lock: their destructors may
    // wake other tasks, which then find the pool stopping and stay put.
    std::unordered_set<std::shared_ptr<PoolRoot>> live;
    std::deque<std::shared_ptr<PoolRoot>> queue;
    {
        std::lock_guard lock(mutex_);
        live.swap(live_);
        queue.swap(queue_);
    }
    queue.clear();
    for (auto& root : live) root->task() = Task<void>();
    live.clear();
}

void TaskPool::spawn(Task<void> task) {
    auto root = std::make_shared<PoolRoot>(*this, std::move(task));
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        live_.insert(root);
        queue_.push_back(root);
    }
    work_ready_.notify_one();
}

void TaskPool::enqueue(std::shared_ptr<PoolRoot> root) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(root));
    }
    work_ready_.notify_one();
}

void TaskPool::run_worker(std::size_t index) {
    common::set_thread_name(fmt::format("{}-{}", name_, index));
    for (;;) {
        std::shared_ptr<PoolRoot> root;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            root = std::move(queue_.front());
            queue_.pop_front();
        }
        if (root->run()) {
            std::shared_ptr<PoolRoot> last;
            {
                std::lock_guard lock(mutex_);
                auto found = live_.find(root);
                if (found != live_.end()) {
                    last = *found;
                    live_.erase(found);
                }
            }
            // The finished task's frame goes here, outside the lock.
            last.reset();
            root.reset();
        }
    }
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
