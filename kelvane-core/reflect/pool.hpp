#pragma once
// Reflection of pools: a pool is an array (`as_array`) whose length is its
// record count and whose element i is the object of record i, or nothing for
// an empty (free or reserved) record; shared and exclusive access behave
// alike. It has no fields. `set` replaces the whole pool; a clone copies it
// as pools copy (generations and free stack kept, borrow counts 0).
//
// Names: "kelvane_core::pool::Pool<" T ">"; a pool with a payload holder of
// its own adds ", " and the holder's name, which the holder gives as its
// static `type_name` ("kelvane_core::pool::Pool<Node, NodeContainer>").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view pool_prefix = "kelvane_core::pool::Pool<";

template <class T, class P>
struct PoolName {
    static constexpr std::string_view value =
        joined<pool_prefix, Reflector<T>::type_name, comma_space, P::type_name, angle_close>;
};

template <class T>
struct PoolName<T, pool::OptionPayload<T>> {
    static constexpr std::string_view value = joined<pool_prefix, Reflector<T>::type_name, angle_close>;
};

}  // namespace detail

template <class T, class P>
struct Reflector<pool::Pool<T, P>> : DefaultReflector<pool::Pool<T, P>> {
    using PoolType = pool::Pool<T, P>;
    static constexpr std::string_view type_name = detail::PoolName<T, P>::value;

    // "Pool { 0:3: <object>, 2:1: <object> }": the occupied records by handle.
    static void debug_text(Ref self, std::string& out) {
        out += "Pool";
        bool first = true;
        for (auto [handle, object] : cast<PoolType>(self).pairs()) {
            out += first ? " { " : ", ";
            first = false;
            out += handle.to_string();
            out += ": ";
            reflect_vtable<T>.debug_text(Ref::of(object), out);
        }
        if (!first) out += " }";
    }
    // The records' copy is what decides: a pool of objects that cannot be
    // copied cannot be cloned.
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        if constexpr (std::is_copy_constructible_v<P>) {
            return ReflectBox::make<PoolType>(cast<PoolType>(self));
        } else {
            return std::nullopt;
        }
    }

    static std::optional<Ref> reflect_index(const void* self, std::uint64_t index) {
        const T* object = static_cast<const PoolType*>(self)->object_at(index);
        if (object == nullptr) return std::nullopt;
        return Ref::of(*object);
    }
    static std::optional<Mut> reflect_index_mut(void* self, std::uint64_t index) {
        T* object = static_cast<PoolType*>(self)->object_at(index);
        if (object == nullptr) return std::nullopt;
        return Mut::of(*object);
    }
    // More records than a handle can name stop the program ("records.len()
    // overflowed u32").
    static std::uint64_t reflect_len(const void* self) {
        return static_cast<const PoolType*>(self)->record_count();
    }

    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
};

template <class T, class P>
inline constexpr ArrayVTable pool_array_vtable{
    .base = reflect_vtable<pool::Pool<T, P>>,
    .reflect_index = &Reflector<pool::Pool<T, P>>::reflect_index,
    .reflect_index_mut = &Reflector<pool::Pool<T, P>>::reflect_index_mut,
    .reflect_len = &Reflector<pool::Pool<T, P>>::reflect_len,
};

template <class T, class P>
void Reflector<pool::Pool<T, P>>::as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    callback(ArrayRef{self.ptr, &pool_array_vtable<T, P>});
}

template <class T, class P>
void Reflector<pool::Pool<T, P>>::as_array_mut(Mut self,
                                               FunctionRef<void(std::optional<ArrayMut>)> callback) {
    callback(ArrayMut{self.ptr, &pool_array_vtable<T, P>});
}

}  // namespace kelvane_core::reflect
