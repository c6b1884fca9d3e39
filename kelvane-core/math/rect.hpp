#pragma once
// A rectangle of numbers: a position (its corner) and a size, two numbers
// each. Camera viewports and texture-coordinate rectangles. Reflection sees
// it as an opaque value: no fields, not even "self"; it is replaced whole.

#include <string_view>

#include <glm/vec2.hpp>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core::math {

inline constexpr std::string_view rect_name_prefix = "kelvane_core::math::Rect<";

template <class T>
struct Rect {
    glm::vec<2, T> position{};
    glm::vec<2, T> size{};

    friend bool operator==(const Rect&, const Rect&) = default;

    friend KELVANE_REFLECT_OPAQUE(
        Rect, (reflect::joined<rect_name_prefix, reflect::Reflector<T>::type_name, reflect::angle_close>),
        "kelvane-core")
};

template <class T>
std::string debug_text(const Rect<T>& rect) {
    std::string out = "Rect { position: [";
    reflect::leaves::write_debug(rect.position.x, out);
    out += ", ";
    reflect::leaves::write_debug(rect.position.y, out);
    out += "], size: [";
    reflect::leaves::write_debug(rect.size.x, out);
    out += ", ";
    reflect::leaves::write_debug(rect.size.y, out);
    out += "] }";
    return out;
}

}  // namespace kelvane_core::math
