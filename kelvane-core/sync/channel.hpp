#pragma once
// An unbounded multi-producer channel. Sending never blocks; it fails (and
// hands the value back) only once the receiver is gone. Senders copy; the
// receiver moves. Values arrive in the order they were sent.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kelvane_core::sync {

namespace detail {

template <class T>
struct ChannelShared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool receiver_alive = true;
    std::size_t senders = 0;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender(const Sender& other) : shared_(other.shared_) { add(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            release();
            shared_ = other.shared_;
            add();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // The value comes back when the receiver has been dropped.
    std::expected<void, T> send(T value) const {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return std::unexpected(std::move(value));
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return {};
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Sender(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) { add(); }
    void add() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    void release() {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        shared_->ready.notify_all();
        shared_.reset();
    }
    std::shared_ptr<detail::ChannelShared<T>> shared_;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        std::lock_guard lock(shared_->mutex);
        return pop();
    }

    // Waits up to `limit` for a value; none when the time ran out or every
    // sender is gone with nothing left queued.
    std::optional<T> recv_timeout(std::chrono::nanoseconds limit) {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, limit,
                                [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return pop();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) {}
    std::optional<T> pop() {
        if (shared_->queue.empty()) return std::nullopt;
        T value = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return value;
    }
    void close() {
        if (!shared_) return;
        std::deque<T> left;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            left.swap(shared_->queue);
        }
        shared_.reset();
    }
    std::shared_ptr<detail::ChannelShared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto shared = std::make_shared<detail::ChannelShared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace kelvane_core::sync
