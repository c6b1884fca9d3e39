#pragma once
// How a value visits itself: one operation that writes the value into the
// visitor's tree in writing mode and reads it back in reading mode.
//
// A type takes part either by a member
//     VisitResult visit(std::string_view name, Visitor& visitor);
// or by a specialisation of Visit<T> with a static
//     VisitResult visit(T& value, std::string_view name, Visitor& visitor);
// and every caller goes through the free visit(value, name, visitor). A
// record enters a region under its name and visits its members in order:
//
//     VisitResult Wheel::visit(std::string_view name, Visitor& visitor) {
//         auto region = visitor.enter_region(name);
//         if (!region) return fail(region.error());
//         if (auto r = visitor::visit(radius, "Radius", visitor); !r) return r;
//         return visitor::visit(mount, "Mount", visitor);
//     }
//
// This header gives the leaves: every field kind's value type as one field
// of the current node (a machine word is a 64-bit integer here), characters
// as their code point, texts, paths and fixed-size arrays. A leaf never
// changes the current node when it returns; a failed read leaves the value
// as it was, except that an array keeps the items read before the failure.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_core::visitor {

// Specialised for every stored type that has no member visit.
template <class T>
struct Visit;

template <class T>
concept MemberVisit = requires(T& value, std::string_view name, Visitor& visitor) {
    { value.visit(name, visitor) } -> std::same_as<VisitResult>;
};

template <class T>
VisitResult visit(T& value, std::string_view name, Visitor& visitor) {
    if constexpr (MemberVisit<T>) {
        return value.visit(name, visitor);
    } else {
        return Visit<T>::visit(value, name, visitor);
    }
}

// The mismatch error of a reader that wanted kind T and found `found`.
template <FieldValue T>
VisitError field_type_mismatch(const FieldKind& found) {
    return errors::FieldTypeDoesNotMatch{field_kind_expected[field_kind_index<T>()], debug_text(found)};
}

// The stored field of kind T under `name`, or the reader's error for a
// missing or mistyped one.
template <FieldValue T>
std::expected<const T*, VisitError> find_field_of(std::string_view name, const Visitor& visitor) {
    const Field* field = visitor.find_field(name);
    if (field == nullptr) return std::unexpected(visitor.field_does_not_exist(name));
    if (const T* value = std::get_if<T>(&field->kind)) return value;
    return std::unexpected(field_type_mismatch<T>(field->kind));
}

// One field of the current node holding the whole value.
template <FieldValue T>
VisitResult visit_field(T& value, std::string_view name, Visitor& visitor) {
    if (visitor.is_reading()) {
        auto found = find_field_of<T>(name, visitor);
        if (!found) return fail(std::move(found.error()));
        value = **found;
        return {};
    }
    return visitor.add_field(name, FieldKind(std::in_place_type<T>, value));
}

// Every kind's value type but the text (which reads its earlier form too)
// and the byte list (a list like any other; the blob goes through its view).
template <FieldValue T>
requires(!std::is_same_v<T, std::string> && !std::is_same_v<T, std::vector<std::uint8_t>>) struct Visit<T> {
    static VisitResult visit(T& value, std::string_view name, Visitor& visitor) {
        return visit_field(value, name, visitor);
    }
};

// A Unicode character as a U32 field holding its code point. A stored number
// that is no scalar value fails with User and leaves the character as it was.
template <>
struct Visit<char32_t> {
    static VisitResult visit(char32_t& value, std::string_view name, Visitor& visitor);
};

// Written as a String field. Read from the earlier form (a region with
// "Length" and the UTF-8 bytes as "Data") when it is there and whole, else
// from the String field.
template <>
struct Visit<std::string> {
    static VisitResult visit(std::string& value, std::string_view name, Visitor& visitor);
};

// An interned text: stored exactly as a text (a String field), nothing of the
// table or the hash. Read into a temporary text, which is interned only when
// the read succeeds: the value then shares the table's state for that text;
// a failed read leaves the value as it was.
template <>
struct Visit<sstorage::ImmutableString> {
    static VisitResult visit(sstorage::ImmutableString& value, std::string_view name, Visitor& visitor);
};

// A region with "Length" (U32, byte length) and "Data" (the UTF-8 bytes as a
// blob). Written with forward slashes only; read back exactly as stored.
template <>
struct Visit<std::filesystem::path> {
    static VisitResult visit(std::filesystem::path& value, std::string_view name, Visitor& visitor);
};

namespace detail {

// "Item" followed by i in decimal.
std::string item_name(std::size_t i);

// A count of items written as a 32-bit number; more is refused.
VisitResult count_fits(std::size_t count, std::string_view name);

}  // namespace detail

// A region with "Length" (U32, N) and regions "Item0", "Item1", ... holding
// each element as "ItemData". A shorter stored array fills its first items
// and leaves the rest; a longer one fails.
template <class T, std::size_t N>
struct Visit<std::array<T, N>> {
    static VisitResult visit(std::array<T, N>& value, std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        static_assert(N <= UINT32_MAX);
        std::uint32_t length = N;
        if (auto r = visit_field(length, "Length", visitor); !r) return r;
        if (visitor.is_reading() && length > N) {
            return fail(VisitError::user(
                fmt::format("Not enough space in static array, got {}, needed {}!", length, N)));
        }
        for (std::size_t i = 0; i < length; ++i) {
            auto item = visitor.enter_region(detail::item_name(i));
            if (!item) return fail(std::move(item.error()));
            if (visitor.is_reading()) {
                T element{};
                if (auto r = visitor::visit(element, "ItemData", visitor); !r) return r;
                value[i] = std::move(element);
            } else if (auto r = visitor::visit(value[i], "ItemData", visitor); !r) {
                return r;
            }
        }
        return {};
    }
};

}  // namespace kelvane_core::visitor
