#pragma once
// Reflection of GLM vectors, matrices and quaternions.
//
// A matrix of C columns and R rows, glm::mat<C, R, T>, is a record with one
// field, "data" ("Data"), holding its array storage ArrayStorage<T, R, C>; the
// storage is a record with one field, "0" ("0"), holding the column array
// std::array<std::array<T, R>, C> (array.hpp). A vector glm::vec<L, T> is the
// matrix of one column: its storage is ArrayStorage<T, L, 1>. So a field path
// reaches one number: "position.data.0[0][2]" is the z of a vector, column 0,
// row 2; "transform.data.0[3][1]" row 1 of a matrix's last column.
//
// The storage and the column array seen through a vector or a matrix are the
// GLM value's own memory: there is no ArrayStorage or std::array object
// there. Their views therefore touch it only through element pointers and
// std::memcpy, never through those struct types; the layouts that this relies
// on are pinned below.
//
// A quaternion, glm::qua<T>, is opaque: no fields, no name (not even "self"),
// replaced only whole; a non-unit quaternion is stored exactly as given.
//
// Names keep GLM's order: "glm::vec<3, f32>", "glm::mat<4, 4, f32>" (columns,
// rows), "glm::qua<f32>"; the storage takes rows, then columns:
// "kelvane_core::reflect::ArrayStorage<f32, 3, 1>".

#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include <glm/ext/quaternion_float.hpp>
#include <glm/fwd.hpp>
#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/reflect/array.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/leaves.hpp"
#include "kelvane-core/reflect/static_text.hpp"

// GLM's packed layouts, which the views below rely on.
static_assert(sizeof(glm::vec3) == 12 && alignof(glm::vec3) == alignof(float));
static_assert(sizeof(glm::mat4) == 64 && alignof(glm::mat4) == alignof(float));
static_assert(sizeof(glm::quat) == 16 && alignof(glm::quat) == alignof(float));

namespace kelvane_core::reflect {

// The array storage of a matrix of R rows and C columns: its columns, one
// after the other. Stands alone only as an owned value (a copy, a previous
// value); inside a vector or a matrix it is seen through memory alone.
template <class T, std::size_t R, std::size_t C>
struct ArrayStorage {
    std::array<std::array<T, R>, C> columns{};

    friend bool operator==(const ArrayStorage&, const ArrayStorage&) = default;
};

namespace detail {

inline constexpr std::string_view vec_prefix = "glm::vec<";
inline constexpr std::string_view mat_prefix = "glm::mat<";
inline constexpr std::string_view qua_prefix = "glm::qua<";
inline constexpr std::string_view storage_prefix = "kelvane_core::reflect::ArrayStorage<";

inline constexpr FieldMetadata matrix_data_field{"data", "Data", "", "", false, false, {}, {}, {}, {}};
inline constexpr FieldMetadata storage_columns_field{"0", "0", "", "", false, false, {}, {}, {}, {}};

// "[[c0r0, c0r1], [c1r0, c1r1]]" or, for one column, "[r0, r1, r2]".
template <class T, std::size_t R, std::size_t C>
void write_columns_debug(const void* first, std::string& out) {
    using Column = std::array<T, R>;
    if constexpr (C == 1) {
        reflect_vtable<Column>.debug_text(Ref(first, &reflect_vtable<Column>), out);
    } else {
        using Columns = std::array<Column, C>;
        reflect_vtable<Columns>.debug_text(Ref(first, &reflect_vtable<Columns>), out);
    }
}

// The one field of a vector or matrix ("data", the storage) or of a storage
// ("0", the column array): the same memory as the value itself.
template <class FieldType>
void memory_field_ref(const FieldMetadata& metadata, Ref self,
                      FunctionRef<void(std::span<const FieldRef>)> callback) {
    const std::array<FieldRef, 1> fields{
        FieldRef{&metadata, FieldValueRef{self.ptr, &field_value_vtable<FieldType>}}};
    callback(fields);
}
template <class FieldType>
void memory_field_mut(const FieldMetadata& metadata, Mut self,
                      FunctionRef<void(std::span<FieldMut>)> callback) {
    std::array<FieldMut, 1> fields{
        FieldMut{&metadata, FieldValueMut{self.ptr, &field_value_vtable<FieldType>}}};
    callback(fields);
}

// Matrices and vectors of R rows and C columns of T, whatever GLM calls them.
template <class Value, class T, std::size_t R, std::size_t C, const std::string_view& Name>
struct MatrixReflector : DefaultReflector<Value> {
    using Storage = ArrayStorage<T, R, C>;
    static_assert(sizeof(Value) == R * C * sizeof(T) && alignof(Value) == alignof(T),
                  "a GLM value is its numbers, column after column");
    static_assert(std::is_trivially_copyable_v<Value>);

    static constexpr std::string_view type_name = Name;

    static void debug_text(Ref self, std::string& out) { write_columns_debug<T, R, C>(self.ptr, out); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        memory_field_ref<Storage>(matrix_data_field, self, callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        memory_field_mut<Storage>(matrix_data_field, self, callback);
    }
};

}  // namespace detail

template <class T, std::size_t R, std::size_t C>
struct Reflector<ArrayStorage<T, R, C>> : DefaultReflector<ArrayStorage<T, R, C>> {
    using S = ArrayStorage<T, R, C>;
    using Columns = std::array<std::array<T, R>, C>;
    static_assert(sizeof(S) == sizeof(Columns) && std::is_standard_layout_v<S> &&
                  std::is_trivially_copyable_v<S>);

    static constexpr std::string_view type_name =
        joined<detail::storage_prefix, Reflector<T>::type_name, comma_space, number_text<R>, comma_space,
               number_text<C>, angle_close>;

    static void debug_text(Ref self, std::string& out) {
        detail::write_columns_debug<T, R, C>(self.ptr, out);
    }
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        auto copy = std::make_unique<S>();
        std::memcpy(static_cast<void*>(copy.get()), self.ptr, sizeof(S));
        return ReflectBox::from(std::move(copy));
    }
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        std::expected<std::unique_ptr<S>, ReflectBox> offered = downcast<S>(std::move(value));
        if (!offered) return std::unexpected(std::move(offered.error()));
        // The offered block becomes the previous value: one swap of bytes.
        const S incoming = **offered;
        std::memcpy(static_cast<void*>(offered->get()), self.ptr, sizeof(S));
        std::memcpy(self.ptr, static_cast<const void*>(&incoming), sizeof(S));
        return ReflectBox::from(std::move(*offered));
    }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        detail::memory_field_ref<Columns>(detail::storage_columns_field, self, callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        detail::memory_field_mut<Columns>(detail::storage_columns_field, self, callback);
    }
};

namespace detail {

template <glm::length_t L, class T>
inline constexpr std::string_view vec_name = joined<vec_prefix, number_text<static_cast<std::size_t>(L)>,
                                                    comma_space, Reflector<T>::type_name, angle_close>;

template <glm::length_t C, glm::length_t R, class T>
inline constexpr std::string_view mat_name =
    joined<mat_prefix, number_text<static_cast<std::size_t>(C)>, comma_space,
           number_text<static_cast<std::size_t>(R)>, comma_space, Reflector<T>::type_name, angle_close>;

}  // namespace detail

template <glm::length_t L, class T>
struct Reflector<glm::vec<L, T, glm::defaultp>>
    : detail::MatrixReflector<glm::vec<L, T, glm::defaultp>, T, static_cast<std::size_t>(L), 1,
                              detail::vec_name<L, T>> {};

template <glm::length_t C, glm::length_t R, class T>
struct Reflector<glm::mat<C, R, T, glm::defaultp>>
    : detail::MatrixReflector<glm::mat<C, R, T, glm::defaultp>, T, static_cast<std::size_t>(R),
                              static_cast<std::size_t>(C), detail::mat_name<C, R, T>> {};

template <class T>
struct Reflector<glm::qua<T, glm::defaultp>> : DefaultReflector<glm::qua<T, glm::defaultp>> {
    using Q = glm::qua<T, glm::defaultp>;
    static_assert(sizeof(Q) == 4 * sizeof(T));

    static constexpr std::string_view type_name =
        joined<detail::qua_prefix, Reflector<T>::type_name, angle_close>;

    // "quat(w, {x, y, z})"
    static void debug_text(Ref self, std::string& out) {
        const Q& q = cast<Q>(self);
        out += "quat(";
        leaves::write_debug(q.w, out);
        out += ", {";
        leaves::write_debug(q.x, out);
        out += ", ";
        leaves::write_debug(q.y, out);
        out += ", ";
        leaves::write_debug(q.z, out);
        out += "})";
    }
};

}  // namespace kelvane_core::reflect

namespace kelvane_core::hash {

// Integer vectors key maps (tile positions, chunk positions): their
// components in order, each at its own width.
template <glm::length_t L, std::integral T, glm::qualifier Q>
void hash_append(FastHasher& h, const glm::vec<L, T, Q>& v) {
    for (glm::length_t i = 0; i < L; ++i) hash_append(h, v[i]);
}

}  // namespace kelvane_core::hash
