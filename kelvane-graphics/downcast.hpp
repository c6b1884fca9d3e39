#pragma once
// Turning a GPU handle back into the backend's own object. A handle made by
// another backend (or a test double) fails the cast, and handing one to a
// backend is a programming error: the program stops.

#include <memory>
#include <string_view>
#include <type_traits>

#include "common/panic.hpp"

namespace kelvane_graphics {

template <class Concrete, class Interface>
requires std::is_polymorphic_v<Interface> Concrete& backend_object(Interface& object, std::string_view what) {
    auto* concrete = dynamic_cast<Concrete*>(&object);
    if (concrete == nullptr) {
        common::panic(std::string(what) + " of another graphics backend was handed to this one");
    }
    return *concrete;
}

template <class Concrete, class Interface>
Concrete& backend_object(const std::shared_ptr<Interface>& handle, std::string_view what) {
    if (!handle) common::panic(std::string(what) + " handle is empty");
    return backend_object<Concrete>(*handle, what);
}

}  // namespace kelvane_graphics
