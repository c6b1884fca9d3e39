#pragma once
// std::expected<T, common::Error> for libc++ before 18, where std::expected
// is unsound: it keeps its has-a-value flag in the tail padding of the value
// and sets the flag before it constructs the value, so a value type with tail
// padding (a struct with default member initializers whose last field is
// narrower than its alignment) wipes the flag as it is copied in, and a good
// common::Result reads as an error. This specialization keeps the value or
// the error in a std::variant, whose index never shares the value's bytes,
// with the part of std::expected's interface that the code uses.
//
// The libc++ build force-includes it into every unit (see
// cmake/VelarkinLibcxx.cmake); nothing includes it by name, and with any
// other standard library it declares nothing.

#include <expected>
#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 180000

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {
struct Error;
}  // namespace common

namespace common::libcxx16 {
template <class U>
inline constexpr bool is_unexpected = false;
template <class E>
inline constexpr bool is_unexpected<std::unexpected<E>> = true;
template <class U>
inline constexpr bool is_result = false;
template <class T>
inline constexpr bool is_result<std::expected<T, Error>> = true;
}  // namespace common::libcxx16

namespace std {

template <class T>
    requires(!is_void_v<T>)
class expected<T, common::Error> {
    using Error = common::Error;

public:
    using value_type = T;
    using error_type = Error;
    using unexpected_type = std::unexpected<Error>;

    constexpr expected()
        requires std::is_default_constructible_v<T>
        : held_(std::in_place_index<0>) {}

    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::unexpect_t> &&
                 !common::libcxx16::is_unexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U>)
    constexpr explicit(!std::is_convertible_v<U, T>) expected(U&& value)
        : held_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
        requires std::is_constructible_v<Error, const G&>
    constexpr expected(const std::unexpected<G>& e) : held_(std::in_place_index<1>, e.error()) {}

    template <class G>
        requires std::is_constructible_v<Error, G>
    constexpr expected(std::unexpected<G>&& e) : held_(std::in_place_index<1>, std::move(e.error())) {}

    template <class... A>
    constexpr explicit expected(std::in_place_t, A&&... args)
        : held_(std::in_place_index<0>, std::forward<A>(args)...) {}

    template <class... A>
    constexpr explicit expected(std::unexpect_t, A&&... args)
        : held_(std::in_place_index<1>, std::forward<A>(args)...) {}

    constexpr bool has_value() const noexcept { return held_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr T& operator*() & noexcept { return *std::get_if<0>(&held_); }
    constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&held_); }
    constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&held_)); }
    constexpr const T&& operator*() const&& noexcept { return std::move(*std::get_if<0>(&held_)); }
    constexpr T* operator->() noexcept { return std::get_if<0>(&held_); }
    constexpr const T* operator->() const noexcept { return std::get_if<0>(&held_); }

    constexpr T& value() & {
        check();
        return **this;
    }
    constexpr const T& value() const& {
        check();
        return **this;
    }
    constexpr T&& value() && {
        check();
        return std::move(**this);
    }

    constexpr Error& error() & noexcept { return *std::get_if<1>(&held_); }
    constexpr const Error& error() const& noexcept { return *std::get_if<1>(&held_); }
    constexpr Error&& error() && noexcept { return std::move(*std::get_if<1>(&held_)); }

    template <class U>
    constexpr T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    constexpr T value_or(U&& fallback) && {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
    }

    template <class... A>
    constexpr T& emplace(A&&... args) {
        return held_.template emplace<0>(std::forward<A>(args)...);
    }

    friend constexpr bool operator==(const expected& a, const expected& b) {
        if (a.has_value() != b.has_value()) return false;
        return a.has_value() ? static_cast<bool>(*a == *b) : static_cast<bool>(a.error() == b.error());
    }
    template <class U>
        requires(!common::libcxx16::is_unexpected<U> && !common::libcxx16::is_result<U>)
    friend constexpr bool operator==(const expected& a, const U& value) {
        return a.has_value() && static_cast<bool>(*a == value);
    }
    template <class G>
    friend constexpr bool operator==(const expected& a, const std::unexpected<G>& e) {
        return !a.has_value() && static_cast<bool>(a.error() == e.error());
    }

private:
    constexpr void check() const {
        // Named through the value's type, so that Error need only be complete here.
        if (!has_value()) throw std::bad_expected_access<std::remove_cvref_t<decltype(this->error())>>(error());
    }

    std::variant<T, Error> held_;
};

}  // namespace std

#endif
