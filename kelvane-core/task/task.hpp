#pragma once
// Coroutine tasks of the engine. A `Task<T>` is lazy: it starts when it is
// awaited by another task, handed to a TaskPool, or run by block_on. A
// spawned chain of tasks shares one root; whatever it waits on holds a
// `Waker` of that root and wakes it, which only queues the root again on its
// executor (never runs it on the waking thread). A woken root resumes the
// innermost task that was waiting.

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "common/panic.hpp"

namespace kelvane_core::task {

// The shared state of one spawned chain of tasks, driven by an executor.
class TaskRoot {
public:
    virtual ~TaskRoot() = default;
    // Queues the root on its executor again (from any thread).
    virtual void schedule() = 0;

    std::coroutine_handle<> resume_point;
};

// Wakes one task root. Copies wake the same root and compare equal; a waker
// of a root that is gone does nothing.
class Waker {
public:
    Waker() = default;
    explicit Waker(std::weak_ptr<TaskRoot> root) : root_(std::move(root)) {}

    void wake() const {
        if (auto root = root_.lock()) root->schedule();
    }
    bool will_wake(const Waker& other) const {
        return !root_.owner_before(other.root_) && !other.root_.owner_before(root_);
    }
    bool operator==(const Waker& other) const { return will_wake(other); }

private:
    std::weak_ptr<TaskRoot> root_;
};

namespace detail {
// The root being run on this thread, and a waker of it.
struct Current {
    TaskRoot* root = nullptr;
    std::weak_ptr<TaskRoot> weak;
};
inline thread_local Current current;
}  // namespace detail

// The waker of the task that runs on this thread; only inside a task.
inline Waker current_waker() {
    if (detail::current.root == nullptr) common::panic("current_waker called outside of a task");
    return Waker(detail::current.weak);
}

// Suspends the running task until its root is woken; the task goes on from
// here when resumed. The waker must have been handed out before.
struct YieldPending {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept {
        detail::current.root->resume_point = handle;
    }
    void await_resume() const noexcept {}
};

template <class T>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) const noexcept {
            auto next = handle.promise().continuation;
            if (next) {
                current.root->resume_point = next;
                return next;
            }
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() { failure = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
    void take() {
        if (failure) std::rethrow_exception(failure);
    }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return handle_.done(); }
    Handle handle() const { return handle_; }
    T take_result() { return handle_.promise().take(); }

    auto operator co_await() && noexcept {
        struct Awaiter {
            Handle handle;
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
                handle.promise().continuation = caller;
                detail::current.root->resume_point = handle;
                return handle;
            }
            T await_resume() { return handle.promise().take(); }
        };
        return Awaiter{handle_};
    }

private:
    Handle handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// A task that asks `poll` (given the running task's waker) until it gives a
// value; between asks the task waits to be woken. `poll` registers the waker
// wherever the value will come from before it answers "not yet".
template <class F>
auto poll_fn(F poll) -> Task<typename std::invoke_result_t<F&, const Waker&>::value_type> {
    for (;;) {
        if (auto ready = poll(current_waker())) co_return std::move(*ready);
        co_await YieldPending{};
    }
}

// A task that yields `value` at once.
template <class T>
Task<T> ready(T value) {
    co_return value;
}

}  // namespace kelvane_core::task
