#pragma once
// Field paths: a short text naming a value nested anywhere inside a reflected
// value, walked over reflection.
//
//   "blend_shapes[2].weight"           field, item 2 of the list, its field
//   "local_position.data.0[0][2]"      the z of a vector (column 0, row 2)
//   "resource_bindings[diffuseTexture]" the entry of a map keyed by text
//
// Syntax: an optional "." at the start, then components. A field component
// is a run of characters other than "." and "["; it ends at a "." (consumed),
// at a "[" (which starts the next component) or at the end. An index
// component is "[", characters other than "]", then "]"; after it the next
// component follows directly or after one ".". Field names are compared byte
// for byte; an index is an unsigned 64-bit decimal with an optional "+"
// (leading zeros allowed, nothing else), taken by the array view when the
// value has one, else the index text is a key of the map view.
//
// The walk takes one pass over the path, copies nothing and allocates
// nothing; it stops at the first failure and reports it once. An error's text
// is a view into the caller's path. A path of more than 256 components stops
// with PathTooLong, carrying the rest, so that a hostile file cannot exhaust
// the stack.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/interface.hpp"

namespace kelvane_core::reflect {

enum class ReflectPathErrorKind : std::uint8_t {
    // A "[" without a "]" after it; s: the rest of the path from the "[".
    UnclosedBrackets,
    // The value is an array and the text between brackets is no index; s: that text.
    InvalidIndexSyntax,
    // The value has no field of that name; s: the name.
    UnknownField,
    // The index is not below the length, or the map has no such key; s: the text between brackets.
    NoItemForIndex,
    // For callers that want one type and find another; never produced by the walk.
    InvalidDowncast,
    // Brackets on a value that is neither an array nor a map.
    NotAnArray,
    // More than max_path_components components; s: the rest of the path.
    PathTooLong,
};

struct ReflectPathError {
    ReflectPathErrorKind kind;
    std::string_view s;  // empty for InvalidDowncast and NotAnArray

    friend bool operator==(const ReflectPathError&, const ReflectPathError&) = default;
};

// The most components one path may have.
inline constexpr std::size_t max_path_components = 256;

// `UnknownField { s: "position" }`, `NotAnArray`.
std::string debug_text(const ReflectPathError& error);
// The multi-line form: "UnknownField {\n    s: \"position\",\n}".
std::string debug_text_alternate(const ReflectPathError& error);

// Calls `callback` exactly once, with the value that `path` names inside
// `value` or with the reason it names nothing. The view is valid only during
// the call.
void resolve_path_mut(Mut value, std::string_view path,
                      FunctionRef<void(std::expected<Mut, ReflectPathError>)> callback);

// An index text as a number: an optional "+" and one or more decimal digits
// that fit 64 bits.
std::optional<std::uint64_t> parse_path_index(std::string_view text);

}  // namespace kelvane_core::reflect
