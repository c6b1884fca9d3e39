#pragma once
// What a pool record holds: nothing, or one object. The pool reaches it only
// through these operations, so that a pool of nodes can keep its objects in a
// holder of its own (with its own saved form). OptionPayload, the default,
// keeps the object in place.

#include <concepts>
#include <optional>
#include <utility>

namespace kelvane_core::pool {

// Object is what goes into the pool and comes back out of it; T is what an
// access by handle reaches.
template <class P, class T>
concept PayloadHolder = std::default_initializable<P> && requires(P p, const P cp, typename P::Object o) {
    {P(std::move(o))};
    { cp.is_some() } -> std::same_as<bool>;
    { p.get() } -> std::same_as<T*>;
    { cp.get() } -> std::same_as<const T*>;
    { p.take() } -> std::same_as<std::optional<typename P::Object>>;
    { p.replace(std::move(o)) } -> std::same_as<std::optional<typename P::Object>>;
};

template <class T>
class OptionPayload {
public:
    using Object = T;

    OptionPayload() = default;
    explicit OptionPayload(T object) : object_(std::move(object)) {}

    bool is_some() const { return object_.has_value(); }
    T* get() { return object_ ? &*object_ : nullptr; }
    const T* get() const { return object_ ? &*object_ : nullptr; }
    std::optional<T> take() { return std::exchange(object_, std::nullopt); }
    std::optional<T> replace(T object) { return std::exchange(object_, std::optional<T>(std::move(object))); }

private:
    std::optional<T> object_;
};

}  // namespace kelvane_core::pool
