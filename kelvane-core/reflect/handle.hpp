#pragma once
// Reflection of generational handles. A Handle<T> lists its two fields as
// "Index" and "Generation" and offers the handle view: its target type's id,
// name and derived-types list (what the scene graph's handle remapping
// reads), whether it names anything, and its two numbers read and written one
// at a time. The handle's own derived-types list is empty. An ErasedHandle
// lists "index" and "generation", read-only, and has no handle view.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/leaves.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::pool {

KELVANE_REFLECT(
    ErasedHandle, "kelvane_core::pool::ErasedHandle", "kelvane-core", type_doc(" Type-erased handle."),
    KELVANE_FIELD(index, doc(" Index of object in pool."), read_only),
    KELVANE_FIELD(generation,
                  doc(" Generation number, if it is same as generation of pool record at index of "
                      "handle then this is valid handle."),
                  read_only))

}  // namespace kelvane_core::pool

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view handle_prefix = "kelvane_core::pool::Handle<";

inline constexpr std::array<FieldMetadata, 2> handle_fields{
    FieldMetadata{"Index", "Index", "", "", false, false, {}, {}, {}, {}},
    FieldMetadata{"Generation", "Generation", "", "", false, false, {}, {}, {}, {}},
};

// The derived-types list of a type, when it is a constant of the type.
template <class T>
std::span<const TypeId> constant_derived_types() {
    static_assert(!std::is_invocable_v<decltype(Reflector<T>::derived_types), Ref>,
                  "a handle's target type declares its derived types as a constant");
    return std::span<const TypeId>(Reflector<T>::derived_types);
}

}  // namespace detail

template <class T>
struct Reflector<pool::Handle<T>> : DefaultReflector<pool::Handle<T>> {
    using H = pool::Handle<T>;
    static constexpr std::string_view type_name =
        joined<detail::handle_prefix, Reflector<T>::type_name, angle_close>;

    static void debug_text(Ref self, std::string& out) { out += cast<H>(self).debug(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const H& handle = cast<H>(self);
        const std::array<FieldRef, 2> fields{field_ref(detail::handle_fields[0], handle.index),
                                             field_ref(detail::handle_fields[1], handle.generation)};
        callback(fields);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        H& handle = cast<H>(self);
        std::array<FieldMut, 2> fields{field_mut(detail::handle_fields[0], handle.index),
                                       field_mut(detail::handle_fields[1], handle.generation)};
        callback(fields);
    }
    static void as_handle(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback);
    static void as_handle_mut(Mut self, FunctionRef<void(std::optional<HandleMut>)> callback);

    static TypeId reflect_inner_type_id(const void*) { return type_id_of<T>; }
    static std::string_view reflect_inner_type_name(const void*) { return Reflector<T>::type_name; }
    static bool reflect_is_some(const void* self) { return static_cast<const H*>(self)->is_some(); }
    static std::uint32_t reflect_index(const void* self) { return static_cast<const H*>(self)->index; }
    static void reflect_set_index(void* self, std::uint32_t index) { static_cast<H*>(self)->index = index; }
    static std::uint32_t reflect_generation(const void* self) {
        return static_cast<const H*>(self)->generation;
    }
    static void reflect_set_generation(void* self, std::uint32_t generation) {
        static_cast<H*>(self)->generation = generation;
    }
    static pool::ErasedHandle reflect_as_erased(const void* self) {
        return static_cast<const H*>(self)->erased();
    }
    static std::span<const TypeId> reflect_inner_derived_types(const void*) {
        return detail::constant_derived_types<T>();
    }
};

template <class T>
inline constexpr HandleVTable handle_vtable{
    .base = reflect_vtable<pool::Handle<T>>,
    .reflect_inner_type_id = &Reflector<pool::Handle<T>>::reflect_inner_type_id,
    .reflect_inner_type_name = &Reflector<pool::Handle<T>>::reflect_inner_type_name,
    .reflect_is_some = &Reflector<pool::Handle<T>>::reflect_is_some,
    .reflect_index = &Reflector<pool::Handle<T>>::reflect_index,
    .reflect_set_index = &Reflector<pool::Handle<T>>::reflect_set_index,
    .reflect_generation = &Reflector<pool::Handle<T>>::reflect_generation,
    .reflect_set_generation = &Reflector<pool::Handle<T>>::reflect_set_generation,
    .reflect_as_erased = &Reflector<pool::Handle<T>>::reflect_as_erased,
    .reflect_inner_derived_types = &Reflector<pool::Handle<T>>::reflect_inner_derived_types,
};

template <class T>
void Reflector<pool::Handle<T>>::as_handle(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback) {
    callback(HandleRef{self.ptr, &handle_vtable<T>});
}

template <class T>
void Reflector<pool::Handle<T>>::as_handle_mut(Mut self,
                                               FunctionRef<void(std::optional<HandleMut>)> callback) {
    callback(HandleMut{self.ptr, &handle_vtable<T>});
}

}  // namespace kelvane_core::reflect
