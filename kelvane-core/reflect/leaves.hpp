#pragma once
// Leaf values: numbers, the boolean, characters, the unit value, text, paths,
// interned strings and UUIDs. They have no fields; all but the UUID answer
// the name "self" with themselves (the UUID, like a cell, answers no name);
// they are replaced whole by a value of exactly their type (never converted)
// and cloned by copy (an interned string's copy shares its state).
// Machine-word integers are the 64-bit ones here (size_t is uint64_t), so
// they report "u64" and "i64".

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/uuid/uuid.hpp"

namespace kelvane_core::reflect {

namespace leaves {

// Debug texts as the engine's messages print them.
void write_debug(std::int8_t value, std::string& out);
void write_debug(std::int16_t value, std::string& out);
void write_debug(std::int32_t value, std::string& out);
void write_debug(std::int64_t value, std::string& out);
void write_debug(std::uint8_t value, std::string& out);
void write_debug(std::uint16_t value, std::string& out);
void write_debug(std::uint32_t value, std::string& out);
void write_debug(std::uint64_t value, std::string& out);
void write_debug(float value, std::string& out);
void write_debug(double value, std::string& out);
void write_debug(bool value, std::string& out);
void write_debug(char32_t value, std::string& out);
void write_debug(std::monostate value, std::string& out);
void write_debug(const std::string& value, std::string& out);
void write_debug(const std::filesystem::path& value, std::string& out);
void write_debug(const sstorage::ImmutableString& value, std::string& out);
void write_debug(const uuid::Uuid& value, std::string& out);

}  // namespace leaves

// A leaf answering "self", with its fixed name and its debug text.
template <class T>
struct LeafReflector : SelfNamedLeafReflector<T> {
    static void debug_text(Ref self, std::string& out) { leaves::write_debug(cast<T>(self), out); }
};

#define KELVANE_REFLECT_DETAIL_LEAF(Type, Name)             \
    template <>                                             \
    struct Reflector<Type> : LeafReflector<Type> {          \
        static constexpr std::string_view type_name = Name; \
    };

KELVANE_REFLECT_DETAIL_LEAF(std::int8_t, "i8")
KELVANE_REFLECT_DETAIL_LEAF(std::int16_t, "i16")
KELVANE_REFLECT_DETAIL_LEAF(std::int32_t, "i32")
KELVANE_REFLECT_DETAIL_LEAF(std::int64_t, "i64")
KELVANE_REFLECT_DETAIL_LEAF(std::uint8_t, "u8")
KELVANE_REFLECT_DETAIL_LEAF(std::uint16_t, "u16")
KELVANE_REFLECT_DETAIL_LEAF(std::uint32_t, "u32")
KELVANE_REFLECT_DETAIL_LEAF(std::uint64_t, "u64")
KELVANE_REFLECT_DETAIL_LEAF(float, "f32")
KELVANE_REFLECT_DETAIL_LEAF(double, "f64")
KELVANE_REFLECT_DETAIL_LEAF(bool, "bool")
KELVANE_REFLECT_DETAIL_LEAF(char32_t, "char")
KELVANE_REFLECT_DETAIL_LEAF(std::monostate, "()")
KELVANE_REFLECT_DETAIL_LEAF(std::string, "std::string")
KELVANE_REFLECT_DETAIL_LEAF(std::filesystem::path, "std::filesystem::path")
KELVANE_REFLECT_DETAIL_LEAF(sstorage::ImmutableString, "kelvane_core::sstorage::ImmutableString")

#undef KELVANE_REFLECT_DETAIL_LEAF

// Opaque: no name reaches it, "self" included; replaced only with `set`.
template <>
struct Reflector<uuid::Uuid> : DefaultReflector<uuid::Uuid> {
    static constexpr std::string_view type_name = "kelvane_core::uuid::Uuid";
    static void debug_text(Ref self, std::string& out) { leaves::write_debug(cast<uuid::Uuid>(self), out); }
};

}  // namespace kelvane_core::reflect
