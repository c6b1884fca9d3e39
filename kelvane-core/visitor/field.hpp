#pragma once
// The typed value of a visitor field: 50 kinds, from a boolean to a text.
// The variant's alternatives stand in one fixed order (the index of an
// alternative is its kind's position); the stored forms use their own tags
// and markers, which the tables below give by that position. Only BinaryBlob,
// PodArray and String own storage.
//
// Quaternions and complex numbers are unit values: the readers of both file
// forms make them unit length with normalize_quaternion and
// normalize_complex, which turn a zero value into the identity instead of
// dividing by zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/uuid/uuid.hpp"

namespace kelvane_core::visitor {

// A unit complex number: a rotation in the plane (a 2D joint's frame).
struct UnitComplex {
    float re = 1.0f;
    float im = 0.0f;

    bool operator==(const UnitComplex&) const = default;
};

// Plain numbers stored whole: the code of the element type (pod.hpp), the
// size of one element and the elements' bytes, little-endian.
struct PodArray {
    std::uint8_t type_id = 0;
    std::uint32_t element_size = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const PodArray&) const = default;
};

template <int N, class T>
using Vec = glm::vec<N, T>;

using FieldKind =
    std::variant<bool,                                                              //
                 std::uint8_t, std::int8_t, std::uint16_t, std::int16_t,            //
                 std::uint32_t, std::int32_t, std::uint64_t, std::int64_t,          //
                 float, double,                                                     //
                 glm::quat, glm::mat4, std::vector<std::uint8_t>, glm::mat3,        //
                 uuid::Uuid, UnitComplex, PodArray, glm::mat2,                      //
                 Vec<2, float>, Vec<3, float>, Vec<4, float>,                       //
                 Vec<2, double>, Vec<3, double>, Vec<4, double>,                    //
                 Vec<2, std::uint8_t>, Vec<3, std::uint8_t>, Vec<4, std::uint8_t>,  //
                 Vec<2, std::int8_t>, Vec<3, std::int8_t>, Vec<4, std::int8_t>,     //
                 Vec<2, std::uint16_t>, Vec<3, std::uint16_t>, Vec<4, std::uint16_t>, Vec<2, std::int16_t>,
                 Vec<3, std::int16_t>, Vec<4, std::int16_t>, Vec<2, std::uint32_t>, Vec<3, std::uint32_t>,
                 Vec<4, std::uint32_t>, Vec<2, std::int32_t>, Vec<3, std::int32_t>, Vec<4, std::int32_t>,
                 Vec<2, std::uint64_t>, Vec<3, std::uint64_t>, Vec<4, std::uint64_t>, Vec<2, std::int64_t>,
                 Vec<3, std::int64_t>, Vec<4, std::int64_t>,  //
                 std::string>;

inline constexpr std::size_t field_kind_count = std::variant_size_v<FieldKind>;
static_assert(field_kind_count == 50);

// The position of a value type among the kinds; a type that is no kind does
// not compile.
template <class T, std::size_t I = 0>
consteval std::size_t field_kind_index() {
    static_assert(I < field_kind_count, "the type is not one of the field kinds");
    if constexpr (std::is_same_v<std::variant_alternative_t<I, FieldKind>, T>) {
        return I;
    } else {
        return field_kind_index<T, I + 1>();
    }
}

namespace detail {
template <class T, class V>
struct is_alternative : std::false_type {};
template <class T, class... Ts>
struct is_alternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace detail

// A value type that is one of the kinds.
template <class T>
concept FieldValue = detail::is_alternative<T, FieldKind>::value;

// Variant names by position: "Bool", "U8", ..., "Vector4I64", "String".
inline constexpr std::array<std::string_view, field_kind_count> field_kind_names = {
    "Bool",       "U8",         "I8",         "U16",        "I16",         "U32",
    "I32",        "U64",        "I64",        "F32",        "F64",         "UnitQuaternion",
    "Matrix4",    "BinaryBlob", "Matrix3",    "Uuid",       "UnitComplex", "PodArray",
    "Matrix2",    "Vector2F32", "Vector3F32", "Vector4F32", "Vector2F64",  "Vector3F64",
    "Vector4F64", "Vector2U8",  "Vector3U8",  "Vector4U8",  "Vector2I8",   "Vector3I8",
    "Vector4I8",  "Vector2U16", "Vector3U16", "Vector4U16", "Vector2I16",  "Vector3I16",
    "Vector4I16", "Vector2U32", "Vector3U32", "Vector4U32", "Vector2I32",  "Vector3I32",
    "Vector4I32", "Vector2U64", "Vector3U64", "Vector4U64", "Vector2I64",  "Vector3I64",
    "Vector4I64", "String"};

// What a reader that wanted the kind at a position names in its mismatch
// error: "FieldKind::U32".
inline constexpr std::array<std::string_view, field_kind_count> field_kind_expected = {
    "FieldKind::Bool",        "FieldKind::U8",         "FieldKind::I8",         "FieldKind::U16",
    "FieldKind::I16",         "FieldKind::U32",        "FieldKind::I32",        "FieldKind::U64",
    "FieldKind::I64",         "FieldKind::F32",        "FieldKind::F64",        "FieldKind::UnitQuaternion",
    "FieldKind::Matrix4",     "FieldKind::BinaryBlob", "FieldKind::Matrix3",    "FieldKind::Uuid",
    "FieldKind::UnitComplex", "FieldKind::PodArray",   "FieldKind::Matrix2",    "FieldKind::Vector2F32",
    "FieldKind::Vector3F32",  "FieldKind::Vector4F32", "FieldKind::Vector2F64", "FieldKind::Vector3F64",
    "FieldKind::Vector4F64",  "FieldKind::Vector2U8",  "FieldKind::Vector3U8",  "FieldKind::Vector4U8",
    "FieldKind::Vector2I8",   "FieldKind::Vector3I8",  "FieldKind::Vector4I8",  "FieldKind::Vector2U16",
    "FieldKind::Vector3U16",  "FieldKind::Vector4U16", "FieldKind::Vector2I16", "FieldKind::Vector3I16",
    "FieldKind::Vector4I16",  "FieldKind::Vector2U32", "FieldKind::Vector3U32", "FieldKind::Vector4U32",
    "FieldKind::Vector2I32",  "FieldKind::Vector3I32", "FieldKind::Vector4I32", "FieldKind::Vector2U64",
    "FieldKind::Vector3U64",  "FieldKind::Vector4U64", "FieldKind::Vector2I64", "FieldKind::Vector3I64",
    "FieldKind::Vector4I64",  "FieldKind::String"};

// The tag byte of each kind in the binary form, by position. The order is
// the format's own: the 3-vector of floats is 11, Bool is 15, and the signed
// integer vectors come before the unsigned ones of their width.
inline constexpr std::array<std::uint8_t, field_kind_count> binary_tags = {
    15, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 16, 19, 20, 21, 22, 17, 11, 18, 23, 24, 25,
    29, 30, 31, 26, 27, 28, 35, 36, 37, 32, 33, 34, 41, 42, 43, 38, 39, 40, 47, 48, 49, 44, 45, 46, 50};

// The kind marker of each kind in the text form, by position.
inline constexpr std::array<std::string_view, field_kind_count> text_markers = {
    "bool",    "u8",      "i8",      "u16",     "i16",     "u32",     "i32",     "u64",     "i64",
    "f32",     "f64",     "quat",    "mat4",    "data",    "mat3",    "uuid",    "complex", "podarray",
    "mat2",    "vec2f32", "vec3f32", "vec4f32", "vec2f64", "vec3f64", "vec4f64", "vec2u8",  "vec3u8",
    "vec4u8",  "vec2i8",  "vec3i8",  "vec4i8",  "vec2u16", "vec3u16", "vec4u16", "vec2i16", "vec3i16",
    "vec4i16", "vec2u32", "vec3u32", "vec4u32", "vec2i32", "vec3i32", "vec4i32", "vec2u64", "vec3u64",
    "vec4u64", "vec2i64", "vec3i64", "vec4i64", "str"};

// The position of the kind that a binary tag names, or field_kind_count for
// a tag that names none (0 and 51 to 255).
inline constexpr std::array<std::uint8_t, 256> kind_of_binary_tag = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(static_cast<std::uint8_t>(field_kind_count));
    for (std::size_t i = 0; i < field_kind_count; ++i) table[binary_tags[i]] = static_cast<std::uint8_t>(i);
    return table;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < field_kind_count; ++i) {
            if (kind_of_binary_tag[binary_tags[i]] != i) return false;
        }
        return true;
    }(),
    "every kind has a tag of its own");

// The name of a kind's variant: kind_name(FieldKind{5u}) is "U32".
inline std::string_view kind_name(const FieldKind& kind) {
    return field_kind_names[kind.index()];
}

// The variant name with its payload: U32(5), F64(2.0), String("text"),
// PodArray { type_id: 0, element_size: 1, bytes: [1, 2] }.
std::string debug_text(const FieldKind& kind);

// A quaternion by its parts, vector part first: GLM's own constructor takes
// the scalar part first.
glm::quat make_quaternion(float i, float j, float k, float w);

// Unit length in 32-bit arithmetic, n = sqrt((i² + k²) + (j² + w²)); a zero
// quaternion is the identity (0, 0, 0, 1).
glm::quat normalize_quaternion(float i, float j, float k, float w);
// n = sqrt(re² + im²); zero is (1, 0).
UnitComplex normalize_complex(float re, float im);

// A named, typed value of a visitor node.
struct Field {
    std::string name;
    FieldKind kind;

    Field(std::string_view name_, FieldKind kind_) : name(name_), kind(std::move(kind_)) {}

    bool operator==(const Field&) const = default;
};

}  // namespace kelvane_core::visitor
