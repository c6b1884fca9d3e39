#pragma once
// Type identity without run-time type information: a 128-bit hash of the
// compiler's spelling of a type, computed at compile time. The same type has
// the same id in every translation unit and every run of the same build.
// Ids are compared with == only (and may key hash maps); they are never
// ordered, shown or stored in files.
//
// The spelling of a type in an anonymous namespace, of a lambda or of a class
// local to a function is not unique across translation units, so such types
// are refused at compile time: reflected types (and test fixtures) live in
// named namespaces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>
#include <type_traits>

#include "kelvane-core/hash/fast_hasher.hpp"

namespace kelvane_core::reflect {

struct TypeId {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    friend constexpr bool operator==(TypeId, TypeId) = default;
};

namespace detail {

template <class T>
consteval std::string_view raw_function_name() {
    return std::source_location::current().function_name();
}

// "consteval ... raw_function_name() [with T = ns::Type; std::string_view = ...]"
// (g++) or "... raw_function_name() [T = ns::Type]" (clang): the text after
// "T = " up to the first ";" or the closing bracket.
consteval std::string_view spelling_from(std::string_view function_name) {
    const std::size_t marker = function_name.find("T = ");
    if (marker == std::string_view::npos || function_name.back() != ']') return function_name;
    const std::size_t start = marker + 4;
    const std::size_t semicolon = function_name.find(';', start);
    const std::size_t end = semicolon == std::string_view::npos ? function_name.size() - 1 : semicolon;
    return function_name.substr(start, end - start);
}

template <class T>
inline constexpr std::string_view spelling = spelling_from(raw_function_name<T>());

consteval bool spelling_is_unique(std::string_view s) {
    return s.find("{anonymous}") == std::string_view::npos &&
           s.find("(anonymous namespace)") == std::string_view::npos &&
           s.find("<lambda") == std::string_view::npos && s.find("(lambda") == std::string_view::npos &&
           s.find("()::") == std::string_view::npos;
}

consteval std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

// Two independent 64-bit FNV-1a passes (different offset bases), each
// finished by a strong mixer.
consteval TypeId hash_spelling(std::string_view s) {
    std::uint64_t a = 0xcbf29ce484222325ull;
    std::uint64_t b = 0x84222325cbf29ce4ull ^ s.size();
    for (const char c : s) {
        a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        b = (b << 7) | (b >> 57);
    }
    return TypeId{mix(a), mix(b ^ a)};
}

template <class T>
consteval TypeId make_type_id() {
    static_assert(spelling_is_unique(spelling<T>),
                  "a reflected type must have a spelling that is the same in every translation unit: "
                  "no anonymous namespaces, lambdas or classes local to a function");
    return hash_spelling(spelling<T>);
}

template <class T>
inline constexpr TypeId type_id_value = make_type_id<T>();

}  // namespace detail

// The id of T with const, volatile and references stripped.
template <class T>
inline constexpr TypeId type_id_of = detail::type_id_value<std::remove_cvref_t<T>>;

// Ids key the engine's hash maps (HashMap<TypeId, ...>).
inline void hash_append(hash::FastHasher& h, TypeId id) {
    h.write_u64(id.high);
    h.write_u64(id.low);
}

}  // namespace kelvane_core::reflect

template <>
struct std::hash<kelvane_core::reflect::TypeId> {
    std::size_t operator()(kelvane_core::reflect::TypeId id) const noexcept {
        return static_cast<std::size_t>(id.high ^ (id.low * 0x9e3779b97f4a7c15ull));
    }
};
