#pragma once
// Reflection of fixed-size arrays, nested ones included. An array has no
// named fields: it answers the name "self" with itself, is replaced whole by
// an array of exactly its type and reaches its elements by position through
// the array view (`as_array`), whose length is the outer length: the column
// array of one column of three numbers has length 1, its one element 3.
//
// An array view may point into a value that holds the same bytes without
// being a std::array: the column array of a GLM vector or matrix (glm.hpp).
// So arrays of trivially copyable elements touch their memory only through
// element pointers and std::memcpy, never through the std::array type.
//
// Names: "std::array<" element ", " length ">" ("std::array<u32, 3>").

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view array_prefix = "std::array<";

// "[a, b, c]": the debug texts of `count` items, in order.
template <class ItemAt>
void write_items_debug(std::uint64_t count, ItemAt item_at, std::string& out) {
    out += '[';
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        const Ref item = item_at(i);
        item.vtable->debug_text(item, out);
    }
    out += ']';
}

// Element `index` of N values of E starting at `first`.
template <class E>
const void* element_at(const void* first, std::uint64_t index) {
    return static_cast<const std::byte*>(first) + index * sizeof(E);
}
template <class E>
void* element_at(void* first, std::uint64_t index) {
    return static_cast<std::byte*>(first) + index * sizeof(E);
}

}  // namespace detail

template <class E, std::size_t N>
struct Reflector<std::array<E, N>> : SelfNamedLeafReflector<std::array<E, N>> {
    using A = std::array<E, N>;
    // Only plain bytes may be read from a value that is not a std::array.
    static constexpr bool by_bytes = std::is_trivially_copyable_v<A>;
    static_assert(sizeof(A) == N * sizeof(E), "an array is its elements, one after the other");

    static constexpr std::string_view type_name =
        joined<detail::array_prefix, Reflector<E>::type_name, comma_space, number_text<N>, angle_close>;

    static void debug_text(Ref self, std::string& out) {
        detail::write_items_debug(
            N, [&](std::uint64_t i) { return Ref(detail::element_at<E>(self.ptr, i), &reflect_vtable<E>); },
            out);
    }
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        if constexpr (by_bytes) {
            auto copy = std::make_unique<A>();
            std::memcpy(static_cast<void*>(copy->data()), self.ptr, sizeof(A));
            return ReflectBox::from(std::move(copy));
        } else if constexpr (std::is_copy_constructible_v<A>) {
            return ReflectBox::make<A>(cast<A>(self));
        } else {
            return std::nullopt;
        }
    }
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        if constexpr (by_bytes) {
            std::expected<std::unique_ptr<A>, ReflectBox> offered = downcast<A>(std::move(value));
            if (!offered) return std::unexpected(std::move(offered.error()));
            // The offered block becomes the previous value: one swap of bytes.
            A incoming;
            std::memcpy(static_cast<void*>(incoming.data()), (*offered)->data(), sizeof(A));
            std::memcpy(static_cast<void*>((*offered)->data()), self.ptr, sizeof(A));
            std::memcpy(self.ptr, static_cast<const void*>(incoming.data()), sizeof(A));
            return ReflectBox::from(std::move(*offered));
        } else {
            return DefaultReflector<A>::set(self, std::move(value));
        }
    }

    static std::optional<Ref> reflect_index(const void* self, std::uint64_t index) {
        if (index >= N) return std::nullopt;
        return Ref(detail::element_at<E>(self, index), &reflect_vtable<E>);
    }
    static std::optional<Mut> reflect_index_mut(void* self, std::uint64_t index) {
        if (index >= N) return std::nullopt;
        return Mut(detail::element_at<E>(self, index), &reflect_vtable<E>);
    }
    static std::uint64_t reflect_len(const void*) { return N; }

    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
};

// The array view of std::array<E, N>: the plain table, then the three
// operations of arrays.
template <class A>
inline constexpr ArrayVTable array_vtable{
    .base = reflect_vtable<A>,
    .reflect_index = &Reflector<A>::reflect_index,
    .reflect_index_mut = &Reflector<A>::reflect_index_mut,
    .reflect_len = &Reflector<A>::reflect_len,
};

template <class E, std::size_t N>
void Reflector<std::array<E, N>>::as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    callback(ArrayRef{self.ptr, &array_vtable<std::array<E, N>>});
}

template <class E, std::size_t N>
void Reflector<std::array<E, N>>::as_array_mut(Mut self,
                                               FunctionRef<void(std::optional<ArrayMut>)> callback) {
    callback(ArrayMut{self.ptr, &array_vtable<std::array<E, N>>});
}

}  // namespace kelvane_core::reflect
