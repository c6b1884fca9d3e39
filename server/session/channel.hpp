#pragma once
// An unbounded channel from worker threads to the server loop. Workers hold
// senders (copied into each thread) and only ever send; the loop polls its
// receiver without waiting. A long-lived worker may instead wait on its own
// receiver, which reports the end once every sender is gone.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace server::session {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<T> queue;
    std::size_t senders = 0;
};
}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_) return;
        std::lock_guard guard(state_->lock);
        if (--state_->senders == 0) state_->arrived.notify_all();
    }

    void send(T value) const {
        std::lock_guard guard(state_->lock);
        state_->queue.push_back(std::move(value));
        state_->arrived.notify_one();
    }

private:
    void attach() {
        std::lock_guard guard(state_->lock);
        ++state_->senders;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    // The oldest message, or nothing when none waits. Never blocks.
    std::optional<T> try_recv() const {
        std::lock_guard guard(state_->lock);
        return pop();
    }

    // Whether every sender is gone. Ask before try_recv: a message sent just
    // before the last sender went is then still taken.
    bool disconnected() const {
        std::lock_guard guard(state_->lock);
        return state_->senders == 0;
    }

    // Waits for the next message; nothing once every sender is gone and the
    // queue is empty.
    std::optional<T> recv() const {
        std::unique_lock guard(state_->lock);
        state_->arrived.wait(guard, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop();
    }

private:
    std::optional<T> pop() const {
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// Both ends of one channel, for a loop that keeps them together.
template <class T>
struct Ends {
    Sender<T> tx;
    Receiver<T> rx;

    Ends() : Ends(channel<T>()) {}

private:
    explicit Ends(std::pair<Sender<T>, Receiver<T>> ends)
        : tx(std::move(ends.first)), rx(std::move(ends.second)) {}
};

}  // namespace server::session
