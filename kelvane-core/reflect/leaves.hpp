#pragma once
// Leaf values: numbers, the boolean, characters, the unit value, text and
// paths. They have no fields; they answer the name "self" with themselves,
// are replaced whole by a value of exactly their type (never converted) and
// are cloned by copy. Machine-word integers are the 64-bit ones here
// (size_t is uint64_t), so they report "u64" and "i64".

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "kelvane-core/reflect/interface.hpp"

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

#undef KELVANE_REFLECT_DETAIL_LEAF

}  // namespace kelvane_core::reflect
