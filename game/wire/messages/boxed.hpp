#pragma once
// A value held on the heap so that a message can hold a message of its own
// kind. Copying copies the value, comparing compares the values: a boxed
// value behaves like the value itself.

#include <memory>
#include <utility>

#include "common/panic.hpp"

namespace game::wire::messages {

template <class T>
class Boxed {
public:
    Boxed() : value_(std::make_unique<T>()) {}
    Boxed(T value)
        : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a box stands in for its value
    Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = std::make_unique<T>(*other);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    const T& operator*() const { return *get(); }
    T& operator*() { return *get(); }
    const T* operator->() const { return get(); }
    T* operator->() { return get(); }

    friend bool operator==(const Boxed& a, const Boxed& b) { return *a == *b; }

private:
    T* get() const {
        if (!value_) common::panic("a boxed message was used after it was moved away");
        return value_.get();
    }

    std::unique_ptr<T> value_;
};

}  // namespace game::wire::messages
