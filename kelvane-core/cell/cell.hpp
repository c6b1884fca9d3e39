#pragma once
// A value that may change behind a const reference: caches and flags that a
// read-only walk updates (a node's cached global transform, a dirty flag).
// One thread at a time, like the object that holds it. Reflection sees a
// cell as an opaque leaf: no fields, no names, replaced only whole.

#include <string>
#include <utility>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core::cell {

template <class T>
class Cell {
public:
    Cell() = default;
    explicit Cell(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    void set(T value) const { value_ = std::move(value); }
    T replace(T value) const { return std::exchange(value_, std::move(value)); }

    friend bool operator==(const Cell& a, const Cell& b) { return a.value_ == b.value_; }

private:
    mutable T value_{};
};

inline constexpr std::string_view cell_name_prefix = "kelvane_core::cell::Cell<";

}  // namespace kelvane_core::cell

namespace kelvane_core::reflect {

template <class T>
struct Reflector<cell::Cell<T>> : DefaultReflector<cell::Cell<T>> {
    static constexpr std::string_view type_name =
        joined<cell::cell_name_prefix, Reflector<T>::type_name, angle_close>;

    static void debug_text(Ref self, std::string& out) {
        out += "Cell { value: ";
        reflect_vtable<T>.debug_text(Ref::of(cast<cell::Cell<T>>(self).get()), out);
        out += " }";
    }
};

}  // namespace kelvane_core::reflect
