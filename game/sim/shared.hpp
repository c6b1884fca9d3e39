#pragma once
// A run's state that many runs share: a reference-counted pointer whose
// count is atomic, with copy on write. Copying a `Shared` copies the pointer
// only; `make_unique` gives write access and copies the value first when
// another owner holds it, so runs cloned from one another never see each
// other's changes and untouched parts stay shared.

#include <atomic>
#include <memory>
#include <utility>

namespace game::sim {

template <class T>
class Shared {
public:
    Shared() : value_(std::make_shared<T>()) {}
    explicit Shared(T value) : value_(std::make_shared<T>(std::move(value))) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    // For telling whether two owners still share one value.
    const T* get() const { return value_.get(); }

    // Write access: the value is copied first when it is shared. Seeing the
    // count at one, the acquire fence orders this owner's writes after every
    // read another owner made before it let go.
    T& make_unique() {
        if (value_.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            value_ = std::make_shared<T>(std::as_const(*value_));
        }
        return *value_;
    }

    // Whether some other owner holds the value too.
    bool shared() const { return value_.use_count() > 1; }

private:
    std::shared_ptr<T> value_;
};

}  // namespace game::sim
