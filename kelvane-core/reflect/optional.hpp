#pragma once
// Optional values reflect as an enumeration of two cases: an empty one
// without fields and a holding one with one field, "Some@0" (display name
// "0"), the held value itself. The optional value is never transparent: its
// views, `set` and `downcast` see the std::optional, never the T; the T is
// reached only through "Some@0", and only while there is one.

#include <optional>
#include <string>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view optional_prefix = "std::optional<";

inline constexpr FieldMetadata some_field_metadata{"Some@0", "0", "", "", false, false, {}, {}, {}, {}};

}  // namespace detail

template <class T>
struct Reflector<std::optional<T>> : DefaultReflector<std::optional<T>> {
    static constexpr std::string_view type_name =
        joined<detail::optional_prefix, Reflector<T>::type_name, angle_close>;

    static void debug_text(Ref self, std::string& out) {
        const std::optional<T>& value = cast<std::optional<T>>(self);
        if (!value) {
            out += "None";
            return;
        }
        out += "Some(";
        reflect_vtable<T>.debug_text(Ref::of(*value), out);
        out += ")";
    }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const std::optional<T>& value = cast<std::optional<T>>(self);
        if (!value) {
            callback({});
            return;
        }
        const std::array<FieldRef, 1> fields{field_ref(detail::some_field_metadata, *value)};
        callback(fields);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        std::optional<T>& value = cast<std::optional<T>>(self);
        if (!value) {
            callback({});
            return;
        }
        std::array<FieldMut, 1> fields{field_mut(detail::some_field_metadata, *value)};
        callback(fields);
    }
};

}  // namespace kelvane_core::reflect
