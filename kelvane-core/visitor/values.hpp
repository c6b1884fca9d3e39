#pragma once
// The visits of the engine core's small value types, each a region of
// scalar fields, each field through its element's own visit:
//
//   Range<T>   "Start", "End"
//   Rect<T>    "X", "Y", "W", "H" (position, then size)
//   Handle<T>  "Index", "Generation" (U32 each)
//
// Reading stores each field as soon as it is read: a failure part way keeps
// the fields before it and leaves the ones after it as they were.

#include <string_view>

#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/range/range.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor {

namespace detail {

// Enters `name` and visits each (member, field name) pair in order.
template <class... Members>
VisitResult visit_region_fields(std::string_view name, Visitor& visitor, Members&&... members) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    VisitResult result;
    ((result = visitor::visit(members.first, members.second, visitor)) && ...);
    return result;
}

template <class T>
std::pair<T&, std::string_view> member(T& value, std::string_view field_name) {
    return {value, field_name};
}

}  // namespace detail

template <class T>
struct Visit<range::Range<T>> {
    static VisitResult visit(range::Range<T>& value, std::string_view name, Visitor& visitor) {
        return detail::visit_region_fields(name, visitor, detail::member(value.start, "Start"),
                                           detail::member(value.end, "End"));
    }
};

template <class T>
struct Visit<math::Rect<T>> {
    static VisitResult visit(math::Rect<T>& value, std::string_view name, Visitor& visitor) {
        return detail::visit_region_fields(
            name, visitor, detail::member(value.position.x, "X"), detail::member(value.position.y, "Y"),
            detail::member(value.size.x, "W"), detail::member(value.size.y, "H"));
    }
};

template <class T>
struct Visit<pool::Handle<T>> {
    static VisitResult visit(pool::Handle<T>& value, std::string_view name, Visitor& visitor) {
        return detail::visit_region_fields(name, visitor, detail::member(value.index, "Index"),
                                           detail::member(value.generation, "Generation"));
    }
};

template <>
struct Visit<pool::ErasedHandle> {
    static VisitResult visit(pool::ErasedHandle& value, std::string_view name, Visitor& visitor) {
        return detail::visit_region_fields(name, visitor, detail::member(value.index, "Index"),
                                           detail::member(value.generation, "Generation"));
    }
};

}  // namespace kelvane_core::visitor
