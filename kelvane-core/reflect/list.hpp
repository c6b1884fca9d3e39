#pragma once
// Reflection of growable lists (std::vector<T>). A list has no named fields
// and answers no name, not even "self"; its items are reached by position
// through the array view, and the list view adds push, pop, remove and
// insert. An offered item is taken only when it is exactly a T: anything
// else (another number width, a list, an optional T) comes back as the same
// box, and the list is unchanged.
//
// Inserting past the end is a caller's error and stops the program, but only
// for an item that would have been taken: a refused item comes back first,
// whatever the index.
//
// Names: "std::vector<" T ">".

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kelvane-core/reflect/array.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view vector_prefix = "std::vector<";

[[noreturn]] void insertion_past_the_end(std::uint64_t index, std::uint64_t length);

}  // namespace detail

template <class T>
struct Reflector<std::vector<T>> : DefaultReflector<std::vector<T>> {
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> holds no bools to hand out");
    using L = std::vector<T>;

    static constexpr std::string_view type_name =
        joined<detail::vector_prefix, Reflector<T>::type_name, angle_close>;

    static void debug_text(Ref self, std::string& out) {
        const L& list = cast<L>(self);
        detail::write_items_debug(
            list.size(), [&](std::uint64_t i) { return Ref::of(list[i]); }, out);
    }

    static std::optional<Ref> reflect_index(const void* self, std::uint64_t index) {
        const L& list = *static_cast<const L*>(self);
        if (index >= list.size()) return std::nullopt;
        return Ref::of(list[index]);
    }
    static std::optional<Mut> reflect_index_mut(void* self, std::uint64_t index) {
        L& list = *static_cast<L*>(self);
        if (index >= list.size()) return std::nullopt;
        return Mut::of(list[index]);
    }
    static std::uint64_t reflect_len(const void* self) { return static_cast<const L*>(self)->size(); }

    static std::expected<void, ReflectBox> reflect_push(void* self, ReflectBox value) {
        std::expected<T, ReflectBox> item = take<T>(std::move(value));
        if (!item) return std::unexpected(std::move(item.error()));
        static_cast<L*>(self)->push_back(std::move(*item));
        return {};
    }
    static std::optional<ReflectBox> reflect_pop(void* self) {
        L& list = *static_cast<L*>(self);
        if (list.empty()) return std::nullopt;
        ReflectBox last = ReflectBox::make<T>(std::move(list.back()));
        list.pop_back();
        return last;
    }
    static std::optional<ReflectBox> reflect_remove(void* self, std::uint64_t index) {
        L& list = *static_cast<L*>(self);
        if (index >= list.size()) return std::nullopt;
        const auto at = list.begin() + static_cast<std::ptrdiff_t>(index);
        ReflectBox removed = ReflectBox::make<T>(std::move(*at));
        list.erase(at);
        return removed;
    }
    static std::expected<void, ReflectBox> reflect_insert(void* self, std::uint64_t index, ReflectBox value) {
        L& list = *static_cast<L*>(self);
        std::expected<std::unique_ptr<T>, ReflectBox> item = downcast<T>(std::move(value));
        if (!item) return std::unexpected(std::move(item.error()));
        if (index > list.size()) detail::insertion_past_the_end(index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(**item));
        return {};
    }

    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
    static void as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback);
    static void as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback);
};

// The list view of std::vector<T>: the array view, then the four operations
// that change the length.
template <class T>
inline constexpr ListVTable list_vtable{
    .array = array_vtable<std::vector<T>>,
    .reflect_push = &Reflector<std::vector<T>>::reflect_push,
    .reflect_pop = &Reflector<std::vector<T>>::reflect_pop,
    .reflect_remove = &Reflector<std::vector<T>>::reflect_remove,
    .reflect_insert = &Reflector<std::vector<T>>::reflect_insert,
};

template <class T>
void Reflector<std::vector<T>>::as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    callback(ArrayRef{self.ptr, &list_vtable<T>.array});
}
template <class T>
void Reflector<std::vector<T>>::as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
    callback(ArrayMut{self.ptr, &list_vtable<T>.array});
}
template <class T>
void Reflector<std::vector<T>>::as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback) {
    callback(ListRef{self.ptr, &list_vtable<T>});
}
template <class T>
void Reflector<std::vector<T>>::as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback) {
    callback(ListMut{self.ptr, &list_vtable<T>});
}

}  // namespace kelvane_core::reflect
