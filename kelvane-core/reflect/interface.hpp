#pragma once
// The reflection interface: code that does not know a value's type lists its
// fields with constant metadata, reads or replaces one by name, replaces or
// clones the whole value, names its type and package, and gets the concrete
// type back by naming it (downcast, take, downcast_ref, downcast_mut).
//
// Reflection is tables, not virtual classes. Every reflected type T has one
// constant table of function pointers, reflect_vtable<T>, filled from
// Reflector<T>; a view of a value is two words, the value's address and its
// table (Ref, Mut, ArrayRef, ...). Views are handed to callbacks, which every
// operation calls exactly once before it returns; what a callback receives is
// valid only during that call. An owned value of a type known only at run
// time is a ReflectBox.
//
// A value offered to reflection is taken only when its type is exactly the
// expected one: nothing is converted, and a refused box is handed back to the
// caller, never dropped.
//
// Declaring the reflection of a type: see declare.hpp and kelvane-core/README.md.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kelvane-core/reflect/function_ref.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/variable/inherit_error.hpp"

namespace kelvane_core::pool {
struct ErasedHandle;
}

namespace kelvane_core::reflect {

struct ReflectVTable;
struct FieldValueVTable;
struct ArrayVTable;
struct ListVTable;
struct HashMapVTable;
struct HandleVTable;
struct InheritableVTable;
struct FieldRef;
struct FieldMut;
struct Ref;
struct Mut;
struct ArrayRef;
struct ArrayMut;
struct ListRef;
struct ListMut;
struct HashMapRef;
struct HashMapMut;
struct HandleRef;
struct HandleMut;
struct InheritableRef;
struct InheritableMut;
class ReflectBox;

// Reflection of T; specialised by leaves, containers and wrappers, generated
// from KELVANE_REFLECT for records and enumerations (declare.hpp).
template <class T>
struct Reflector;

// ---------------------------------------------------------------------------
// Type-erased views and boxes

// A value's address with the id of the type it is seen as.
struct AnyRef {
    const void* ptr = nullptr;
    TypeId type_id;

    template <class T>
    const T* get() const {
        return type_id == type_id_of<T> ? static_cast<const T*>(ptr) : nullptr;
    }
};

struct AnyMut {
    void* ptr = nullptr;
    TypeId type_id;

    template <class T>
    T* get() const {
        return type_id == type_id_of<T> ? static_cast<T*>(ptr) : nullptr;
    }
};

// An owned block holding a value of the type named by its id.
class AnyBox {
public:
    AnyBox(void* owned, TypeId id, void (*destroy)(void*)) noexcept
        : ptr_(owned), id_(id), destroy_(destroy) {}
    AnyBox(AnyBox&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr)), id_(other.id_), destroy_(other.destroy_) {}
    AnyBox& operator=(AnyBox&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
            id_ = other.id_;
            destroy_ = other.destroy_;
        }
        return *this;
    }
    AnyBox(const AnyBox&) = delete;
    AnyBox& operator=(const AnyBox&) = delete;
    ~AnyBox() { reset(); }

    TypeId type_id() const { return id_; }
    const void* get() const { return ptr_; }

    // The block as a T when it holds one; otherwise the box is left as it was.
    template <class T>
    std::unique_ptr<T> release_as() {
        if (id_ != type_id_of<T> || ptr_ == nullptr) return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(std::exchange(ptr_, nullptr)));
    }

private:
    void reset() {
        if (ptr_ != nullptr) destroy_(std::exchange(ptr_, nullptr));
    }

    void* ptr_;
    TypeId id_;
    void (*destroy_)(void*);
};

// An owned value of some reflected type: a block made by `new T`, destroyed
// through its table. Move-only; a moved-from box is empty and may only be
// destroyed or assigned to.
class ReflectBox {
public:
    template <class T, class... Args>
    static ReflectBox make(Args&&... args);
    template <class T>
    static ReflectBox from(std::unique_ptr<T> value);

    ReflectBox(ReflectBox&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr)), vtable_(other.vtable_) {}
    ReflectBox& operator=(ReflectBox&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
            vtable_ = other.vtable_;
        }
        return *this;
    }
    ReflectBox(const ReflectBox&) = delete;
    ReflectBox& operator=(const ReflectBox&) = delete;
    ~ReflectBox() { reset(); }

    TypeId type_id() const;
    const ReflectVTable& vtable() const { return *vtable_; }
    // The address of the held value: a box handed back is the same block.
    const void* get() const { return ptr_; }
    bool empty() const { return ptr_ == nullptr; }

    Ref ref() const;
    Mut mut();

    // Consumes the box: the held value (or, for a wrapper, what it wraps) as
    // an owned type-erased block.
    AnyBox into_any() &&;

private:
    ReflectBox(void* owned, const ReflectVTable* vtable) noexcept : ptr_(owned), vtable_(vtable) {}
    void reset();

    void* ptr_;
    const ReflectVTable* vtable_;
};

// ---------------------------------------------------------------------------
// Field metadata and field views

// The constant description of one reflected field, fixed when the program is
// built. Display names are the words of the name title-cased ("z_far" →
// "Z Far", "body1" → "Body 1"); docs keep the blank after the comment marker.
struct FieldMetadata {
    std::string_view name;
    std::string_view display_name;
    std::string_view tag;
    std::string_view doc;
    bool read_only = false;
    bool immutable_collection = false;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<double> step;
    std::optional<std::uint64_t> precision;
};

// How a field's value is seen inside a field listing.
struct FieldValueVTable {
    TypeId type_id;
    AnyRef (*field_value_as_any_ref)(const void* self);
    AnyMut (*field_value_as_any_mut)(void* self);
    Ref (*field_value_as_reflect)(const void* self);
    Mut (*field_value_as_reflect_mut)(void* self);
    std::string_view (*type_name)(const void* self);
};

struct FieldValueRef {
    const void* ptr;
    const FieldValueVTable* vtable;

    TypeId type_id() const { return vtable->type_id; }
    AnyRef as_any() const { return vtable->field_value_as_any_ref(ptr); }
    Ref as_reflect() const;
    std::string_view type_name() const { return vtable->type_name(ptr); }
};

struct FieldValueMut {
    void* ptr;
    const FieldValueVTable* vtable;

    TypeId type_id() const { return vtable->type_id; }
    AnyRef as_any() const { return vtable->field_value_as_any_ref(ptr); }
    AnyMut as_any_mut() const { return vtable->field_value_as_any_mut(ptr); }
    Ref as_reflect() const;
    Mut as_reflect_mut() const;
    std::string_view type_name() const { return vtable->type_name(ptr); }
};

struct FieldRef {
    const FieldMetadata* metadata;
    FieldValueRef value;

    std::string_view name() const { return metadata->name; }
};

struct FieldMut {
    const FieldMetadata* metadata;
    FieldValueMut value;

    std::string_view name() const { return metadata->name; }
};

// ---------------------------------------------------------------------------
// Failures of set_field

// No field has the requested name: a copy of the name and the offered value.
struct FieldNotFound {
    std::string name;
    ReflectBox value;
};

// The field (or its setter) takes another type: its type name and the offered
// value.
struct ValueTypeMismatch {
    std::string_view expected_type_name;
    ReflectBox value;
};

using FieldSetError = std::variant<FieldNotFound, ValueTypeMismatch>;

// Success carries the field's previous value.
using SetFieldResult = std::expected<ReflectBox, FieldSetError>;

// A map refuses a key or a value of another type with both boxes handed back.
struct RefusedEntry {
    ReflectBox key;
    ReflectBox value;
};

// ---------------------------------------------------------------------------
// The tables

// The operations of every reflected type, in their fixed slot order.
struct ReflectVTable {
    TypeId type_id;
    void (*debug_text)(Ref self, std::string& out);
    AnyRef (*as_any_raw)(Ref self);
    AnyMut (*as_any_raw_mut)(Mut self);
    std::optional<ReflectBox> (*try_clone_box)(Ref self);
    std::span<const TypeId> (*query_derived_types)(Ref self);
    std::string_view (*type_name)(Ref self);
    std::string_view (*doc)(Ref self);
    void (*fields_ref)(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback);
    void (*fields_mut)(Mut self, FunctionRef<void(std::span<FieldMut>)> callback);
    AnyBox (*into_any)(void* owned_self);
    void (*as_any)(Ref self, FunctionRef<void(AnyRef)> callback);
    void (*as_any_mut)(Mut self, FunctionRef<void(AnyMut)> callback);
    void (*as_reflect)(Ref self, FunctionRef<void(Ref)> callback);
    void (*as_reflect_mut)(Mut self, FunctionRef<void(Mut)> callback);
    std::expected<ReflectBox, ReflectBox> (*set)(Mut self, ReflectBox value);
    std::string_view (*assembly_name)(Ref self);
    void (*set_field)(Mut self, std::string_view name, ReflectBox value,
                      FunctionRef<void(SetFieldResult)> callback);
    void (*field)(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback);
    void (*field_mut)(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback);
    void (*as_array)(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
    void (*as_array_mut)(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
    void (*as_list)(Ref self, FunctionRef<void(std::optional<ListRef>)> callback);
    void (*as_list_mut)(Mut self, FunctionRef<void(std::optional<ListMut>)> callback);
    void (*as_inheritable_variable)(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback);
    void (*as_inheritable_variable_mut)(Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback);
    void (*as_hash_map)(Ref self, FunctionRef<void(std::optional<HashMapRef>)> callback);
    void (*as_hash_map_mut)(Mut self, FunctionRef<void(std::optional<HashMapMut>)> callback);
    void (*as_handle)(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback);
    void (*as_handle_mut)(Mut self, FunctionRef<void(std::optional<HandleMut>)> callback);
    // Frees a block made by `new T`.
    void (*destroy)(void* owned_self);
};

// Fixed arrays, growable lists and pools: items by index.
struct ArrayVTable {
    ReflectVTable base;
    std::optional<Ref> (*reflect_index)(const void* self, std::uint64_t index);
    std::optional<Mut> (*reflect_index_mut)(void* self, std::uint64_t index);
    std::uint64_t (*reflect_len)(const void* self);
};

// Growable lists: the array operations, then the four that change the length.
struct ListVTable {
    ArrayVTable array;
    std::expected<void, ReflectBox> (*reflect_push)(void* self, ReflectBox value);
    std::optional<ReflectBox> (*reflect_pop)(void* self);
    std::optional<ReflectBox> (*reflect_remove)(void* self, std::uint64_t index);
    std::expected<void, ReflectBox> (*reflect_insert)(void* self, std::uint64_t index, ReflectBox value);
};

// Hash maps: entries by key and by position in the map's own order. Keys are
// never handed out for change.
struct HashMapVTable {
    ReflectVTable base;
    // Success: the value the key had before, if any.
    std::expected<std::optional<ReflectBox>, RefusedEntry> (*reflect_insert)(void* self, ReflectBox key,
                                                                             ReflectBox value);
    std::uint64_t (*reflect_len)(const void* self);
    void (*reflect_get)(const void* self, Ref key, FunctionRef<void(std::optional<Ref>)> callback);
    void (*reflect_get_mut)(void* self, Ref key, FunctionRef<void(std::optional<Mut>)> callback);
    std::optional<Ref> (*reflect_get_nth_value_ref)(const void* self, std::uint64_t index);
    std::optional<Mut> (*reflect_get_nth_value_mut)(void* self, std::uint64_t index);
    std::optional<std::pair<Ref, Ref>> (*reflect_get_at)(const void* self, std::uint64_t index);
    std::optional<std::pair<Ref, Mut>> (*reflect_get_at_mut)(void* self, std::uint64_t index);
    void (*reflect_remove)(void* self, Ref key, FunctionRef<void(std::optional<ReflectBox>)> callback);
    // The value under the key written as text in a field path ("bindings[diffuseTexture]"):
    // found only in maps keyed by text (std::string, ImmutableString), by the
    // text's bytes, without building or interning a key.
    void (*try_fetch_by_str_path_mut)(void* self, std::string_view key,
                                      FunctionRef<void(std::optional<Mut>)> callback);
};

// Generational handles into pools.
struct HandleVTable {
    ReflectVTable base;
    TypeId (*reflect_inner_type_id)(const void* self);
    std::string_view (*reflect_inner_type_name)(const void* self);
    bool (*reflect_is_some)(const void* self);
    std::uint32_t (*reflect_index)(const void* self);
    void (*reflect_set_index)(void* self, std::uint32_t index);
    std::uint32_t (*reflect_generation)(const void* self);
    void (*reflect_set_generation)(void* self, std::uint32_t generation);
    pool::ErasedHandle (*reflect_as_erased)(const void* self);
    // The derived-types list of the handle's target type (a handle's own
    // list is empty): what the scene graph's handle remapping reads.
    std::span<const TypeId> (*reflect_inner_derived_types)(const void* self);
};

// Inheritable variables: a value with its flags (bit 0 modified, bit 1 needs
// sync), taken from a parent object until changed.
struct InheritableVTable {
    ReflectVTable base;
    std::expected<std::optional<ReflectBox>, variable::InheritError> (*try_inherit)(
        void* self, InheritableRef parent, std::span<const TypeId> ignored_types);
    void (*reset_modified_flag)(void* self);
    std::uint8_t (*flags)(const void* self);
    void (*set_flags)(void* self, std::uint8_t flags);
    bool (*is_modified)(const void* self);
    bool (*value_equals)(const void* self, InheritableRef other);
    ReflectBox (*clone_value_box)(const void* self);
    void (*mark_modified)(void* self);
    Mut (*inner_value_mut)(void* self);
    Ref (*inner_value_ref)(const void* self);
};

// ---------------------------------------------------------------------------
// Views

namespace detail {

template <class Self>
struct ReadOps {
    TypeId type_id() const { return vt().type_id; }
    std::string debug_text() const {
        std::string out;
        vt().debug_text(ref(), out);
        return out;
    }
    AnyRef as_any_raw() const { return vt().as_any_raw(ref()); }
    std::optional<ReflectBox> try_clone_box() const;
    std::span<const TypeId> query_derived_types() const { return vt().query_derived_types(ref()); }
    std::string_view type_name() const { return vt().type_name(ref()); }
    std::string_view doc() const { return vt().doc(ref()); }
    std::string_view assembly_name() const { return vt().assembly_name(ref()); }
    void fields_ref(FunctionRef<void(std::span<const FieldRef>)> callback) const {
        vt().fields_ref(ref(), callback);
    }
    void as_any(FunctionRef<void(AnyRef)> callback) const { vt().as_any(ref(), callback); }
    void as_reflect(FunctionRef<void(Ref)> callback) const;
    void field(std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) const {
        vt().field(ref(), name, callback);
    }
    void as_array(FunctionRef<void(std::optional<ArrayRef>)> callback) const {
        vt().as_array(ref(), callback);
    }
    void as_list(FunctionRef<void(std::optional<ListRef>)> callback) const { vt().as_list(ref(), callback); }
    void as_inheritable_variable(FunctionRef<void(std::optional<InheritableRef>)> callback) const {
        vt().as_inheritable_variable(ref(), callback);
    }
    void as_hash_map(FunctionRef<void(std::optional<HashMapRef>)> callback) const {
        vt().as_hash_map(ref(), callback);
    }
    void as_handle(FunctionRef<void(std::optional<HandleRef>)> callback) const {
        vt().as_handle(ref(), callback);
    }

private:
    const ReflectVTable& vt() const { return *static_cast<const Self&>(*this).vtable; }
    Ref ref() const;
};

}  // namespace detail

// A read view of a reflected value.
struct Ref : detail::ReadOps<Ref> {
    const void* ptr;
    const ReflectVTable* vtable;

    constexpr Ref(const void* value, const ReflectVTable* table) noexcept : ptr(value), vtable(table) {}

    // The view of a value of a reflected type.
    template <class T>
    static Ref of(const T& value);
};

// A mutable view of a reflected value; it offers every read operation too.
struct Mut : detail::ReadOps<Mut> {
    void* ptr;
    const ReflectVTable* vtable;

    constexpr Mut(void* value, const ReflectVTable* table) noexcept : ptr(value), vtable(table) {}

    template <class T>
    static Mut of(T& value);

    operator Ref() const { return Ref(ptr, vtable); }

    AnyMut as_any_raw_mut() const { return vtable->as_any_raw_mut(*this); }
    void fields_mut(FunctionRef<void(std::span<FieldMut>)> callback) const {
        vtable->fields_mut(*this, callback);
    }
    void as_any_mut(FunctionRef<void(AnyMut)> callback) const { vtable->as_any_mut(*this, callback); }
    void as_reflect_mut(FunctionRef<void(Mut)> callback) const { vtable->as_reflect_mut(*this, callback); }
    // Replaces the whole value with one of exactly its type; success carries
    // the previous value, failure the offered box.
    std::expected<ReflectBox, ReflectBox> set(ReflectBox value) const;
    void set_field(std::string_view name, ReflectBox value, FunctionRef<void(SetFieldResult)> callback) const;
    void field_mut(std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) const {
        vtable->field_mut(*this, name, callback);
    }
    void as_array_mut(FunctionRef<void(std::optional<ArrayMut>)> callback) const {
        vtable->as_array_mut(*this, callback);
    }
    void as_list_mut(FunctionRef<void(std::optional<ListMut>)> callback) const {
        vtable->as_list_mut(*this, callback);
    }
    void as_inheritable_variable_mut(FunctionRef<void(std::optional<InheritableMut>)> callback) const {
        vtable->as_inheritable_variable_mut(*this, callback);
    }
    void as_hash_map_mut(FunctionRef<void(std::optional<HashMapMut>)> callback) const {
        vtable->as_hash_map_mut(*this, callback);
    }
    void as_handle_mut(FunctionRef<void(std::optional<HandleMut>)> callback) const {
        vtable->as_handle_mut(*this, callback);
    }
};

struct ArrayRef {
    const void* ptr;
    const ArrayVTable* vtable;

    Ref reflect() const { return Ref(ptr, &vtable->base); }
    std::optional<Ref> reflect_index(std::uint64_t index) const { return vtable->reflect_index(ptr, index); }
    std::uint64_t reflect_len() const { return vtable->reflect_len(ptr); }
};

struct ArrayMut {
    void* ptr;
    const ArrayVTable* vtable;

    Mut reflect() const { return Mut(ptr, &vtable->base); }
    std::optional<Ref> reflect_index(std::uint64_t index) const { return vtable->reflect_index(ptr, index); }
    std::optional<Mut> reflect_index_mut(std::uint64_t index) const {
        return vtable->reflect_index_mut(ptr, index);
    }
    std::uint64_t reflect_len() const { return vtable->reflect_len(ptr); }
};

struct ListRef {
    const void* ptr;
    const ListVTable* vtable;

    Ref reflect() const { return Ref(ptr, &vtable->array.base); }
    ArrayRef array() const { return ArrayRef{ptr, &vtable->array}; }
};

struct ListMut {
    void* ptr;
    const ListVTable* vtable;

    Mut reflect() const { return Mut(ptr, &vtable->array.base); }
    ArrayMut array() const { return ArrayMut{ptr, &vtable->array}; }
    std::expected<void, ReflectBox> reflect_push(ReflectBox value) const;
    std::optional<ReflectBox> reflect_pop() const;
    std::optional<ReflectBox> reflect_remove(std::uint64_t index) const;
    std::expected<void, ReflectBox> reflect_insert(std::uint64_t index, ReflectBox value) const;
};

struct HashMapRef {
    const void* ptr;
    const HashMapVTable* vtable;

    Ref reflect() const { return Ref(ptr, &vtable->base); }
    std::uint64_t reflect_len() const { return vtable->reflect_len(ptr); }
    void reflect_get(Ref key, FunctionRef<void(std::optional<Ref>)> callback) const {
        vtable->reflect_get(ptr, key, callback);
    }
    std::optional<Ref> reflect_get_nth_value_ref(std::uint64_t index) const {
        return vtable->reflect_get_nth_value_ref(ptr, index);
    }
    std::optional<std::pair<Ref, Ref>> reflect_get_at(std::uint64_t index) const {
        return vtable->reflect_get_at(ptr, index);
    }
};

struct HashMapMut {
    void* ptr;
    const HashMapVTable* vtable;

    Mut reflect() const { return Mut(ptr, &vtable->base); }
    operator HashMapRef() const { return HashMapRef{ptr, vtable}; }
    std::uint64_t reflect_len() const { return vtable->reflect_len(ptr); }
    std::expected<std::optional<ReflectBox>, RefusedEntry> reflect_insert(ReflectBox key,
                                                                          ReflectBox value) const;
    void reflect_get(Ref key, FunctionRef<void(std::optional<Ref>)> callback) const {
        vtable->reflect_get(ptr, key, callback);
    }
    void reflect_get_mut(Ref key, FunctionRef<void(std::optional<Mut>)> callback) const {
        vtable->reflect_get_mut(ptr, key, callback);
    }
    std::optional<Ref> reflect_get_nth_value_ref(std::uint64_t index) const {
        return vtable->reflect_get_nth_value_ref(ptr, index);
    }
    std::optional<Mut> reflect_get_nth_value_mut(std::uint64_t index) const {
        return vtable->reflect_get_nth_value_mut(ptr, index);
    }
    std::optional<std::pair<Ref, Ref>> reflect_get_at(std::uint64_t index) const {
        return vtable->reflect_get_at(ptr, index);
    }
    std::optional<std::pair<Ref, Mut>> reflect_get_at_mut(std::uint64_t index) const {
        return vtable->reflect_get_at_mut(ptr, index);
    }
    void reflect_remove(Ref key, FunctionRef<void(std::optional<ReflectBox>)> callback) const {
        vtable->reflect_remove(ptr, key, callback);
    }
    void try_fetch_by_str_path_mut(std::string_view key,
                                   FunctionRef<void(std::optional<Mut>)> callback) const {
        vtable->try_fetch_by_str_path_mut(ptr, key, callback);
    }
};

struct HandleRef {
    const void* ptr;
    const HandleVTable* vtable;

    Ref reflect() const { return Ref(ptr, &vtable->base); }
    TypeId reflect_inner_type_id() const;
    std::string_view reflect_inner_type_name() const;
    std::span<const TypeId> reflect_inner_derived_types() const;
    bool reflect_is_some() const;
    std::uint32_t reflect_index() const;
    std::uint32_t reflect_generation() const;
};

struct HandleMut {
    void* ptr;
    const HandleVTable* vtable;

    Mut reflect() const { return Mut(ptr, &vtable->base); }
    operator HandleRef() const { return HandleRef{ptr, vtable}; }
    void reflect_set_index(std::uint32_t index) const;
    void reflect_set_generation(std::uint32_t generation) const;
};

// The view of an inheritable variable (kelvane-core/variable/): its flags and
// its held value, whatever type it holds. Nothing here marks the variable.
struct InheritableRef {
    const void* ptr;
    const InheritableVTable* vtable;

    Ref reflect() const { return Ref(ptr, &vtable->base); }
    std::uint8_t flags() const { return vtable->flags(ptr); }
    bool is_modified() const { return vtable->is_modified(ptr); }
    // Equal held values of one type; the flags take no part.
    bool value_equals(InheritableRef other) const { return vtable->value_equals(ptr, other); }
    // A copy of the held value, as the held type.
    ReflectBox clone_value_box() const;
    Ref inner_value_ref() const { return vtable->inner_value_ref(ptr); }
};

struct InheritableMut {
    void* ptr;
    const InheritableVTable* vtable;

    Mut reflect() const { return Mut(ptr, &vtable->base); }
    operator InheritableRef() const { return InheritableRef{ptr, vtable}; }
    std::uint8_t flags() const { return vtable->flags(ptr); }
    bool is_modified() const { return vtable->is_modified(ptr); }
    bool value_equals(InheritableRef other) const { return vtable->value_equals(ptr, other); }
    ReflectBox clone_value_box() const;
    Ref inner_value_ref() const { return vtable->inner_value_ref(ptr); }

    // An unmodified variable takes a copy of the parent's held value and hands
    // back its previous one; a modified one keeps its value (nothing comes
    // back). A parent holding another type fails, whatever the flags.
    std::expected<std::optional<ReflectBox>, variable::InheritError> try_inherit(
        InheritableRef parent, std::span<const TypeId> ignored_types) const {
        return vtable->try_inherit(ptr, parent, ignored_types);
    }
    void reset_modified_flag() const { vtable->reset_modified_flag(ptr); }
    void set_flags(std::uint8_t flags) const { vtable->set_flags(ptr, flags); }
    void mark_modified() const { vtable->mark_modified(ptr); }
    // The held value for change; the variable is not marked.
    Mut inner_value_mut() const { return vtable->inner_value_mut(ptr); }
};

// ---------------------------------------------------------------------------
// Shared behaviour (reflect.cpp): what a type answers unless its Reflector
// says otherwise. Plain functions, usable directly as table slots.

namespace shared {

void no_fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback);
void no_fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback);
void self_as_reflect(Ref self, FunctionRef<void(Ref)> callback);
void self_as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback);

// Field lookup: the first listed field whose name equals `name` byte for byte.
void field_by_listing(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback);
void field_mut_by_listing(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback);
// Field replacement: the field found by the value's own field_mut, replaced
// through its own set.
void set_field_by_lookup(Mut self, std::string_view name, ReflectBox value,
                         FunctionRef<void(SetFieldResult)> callback);
// Self-named leaves answer exactly the name "self" with themselves.
void field_self_named(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback);
void field_mut_self_named(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback);

void no_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback);
void no_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback);
void no_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback);
void no_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback);
void no_inheritable_variable(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback);
void no_inheritable_variable_mut(Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback);
void no_hash_map(Ref self, FunctionRef<void(std::optional<HashMapRef>)> callback);
void no_hash_map_mut(Mut self, FunctionRef<void(std::optional<HashMapMut>)> callback);
void no_handle(Ref self, FunctionRef<void(std::optional<HandleRef>)> callback);
void no_handle_mut(Mut self, FunctionRef<void(std::optional<HandleMut>)> callback);

// "Name { field: value, ... }", "Name(value, ...)" when the fields are named
// by position, or "Name" without fields.
void write_record_debug(Ref self, std::string_view name, std::string& out);

// The broken-reflection stop of downcast and take.
[[noreturn]] void into_any_gave_another_type(std::string_view type_name);

}  // namespace shared

// ---------------------------------------------------------------------------
// Building tables from Reflector<T>

template <class T>
const T& cast(Ref self) {
    return *static_cast<const T*>(self.ptr);
}

template <class T>
T& cast(Mut self) {
    return *static_cast<T*>(self.ptr);
}

template <class T>
std::expected<std::unique_ptr<T>, ReflectBox> downcast(ReflectBox value);
template <class T>
std::expected<T, ReflectBox> take(ReflectBox value);

namespace detail {

// An ordinary-lookup anchor so that `debug_text(value)` below is found by
// argument-dependent lookup in the value's own namespace.
void debug_text() = delete;

template <class T>
concept HasDebugTextHook = requires(const T& value) {
    { debug_text(value) } -> std::convertible_to<std::string>;
};

template <class T>
void call_debug_text_hook(const T& value, std::string& out) {
    out += debug_text(value);
}

}  // namespace detail

// What every type answers unless its Reflector says otherwise: no fields,
// no views, lookup by the field listing, exact-type `set`, a copy as clone
// (absent for types that cannot be copied), debug text from an ADL
// `debug_text(const T&)` or the type name, empty docs and derived types, the
// core package.
//
// A Reflector<T> gives `type_name` and overrides what it needs. `type_name`,
// `doc`, `assembly_name` and `derived_types` are constants (or functions of
// Ref for wrappers); every other member is a function with its slot's
// signature, or a pointer to a shared one. A wrapper whose `as_any` hands out
// what it wraps also gives its own `set` and `into_any`: the default `set`
// takes only a value whose `as_any` is itself.
template <class T>
struct DefaultReflector {
    static constexpr std::string_view doc = "";
    static constexpr std::string_view assembly_name = "kelvane-core";
    static constexpr std::array<TypeId, 0> derived_types{};

    static void debug_text(Ref self, std::string& out) {
        if constexpr (detail::HasDebugTextHook<T>) {
            detail::call_debug_text_hook(cast<T>(self), out);
        } else {
            out += self.type_name();
        }
    }
    static AnyRef as_any_raw(Ref self) { return AnyRef{self.ptr, type_id_of<T>}; }
    static AnyMut as_any_raw_mut(Mut self) { return AnyMut{self.ptr, type_id_of<T>}; }
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        if constexpr (std::is_copy_constructible_v<T>) {
            return ReflectBox::make<T>(cast<T>(self));
        } else {
            return std::nullopt;
        }
    }
    static constexpr auto fields_ref = &shared::no_fields_ref;
    static constexpr auto fields_mut = &shared::no_fields_mut;
    static AnyBox into_any(void* owned_self) { return AnyBox(owned_self, type_id_of<T>, &destroy); }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) {
        callback(AnyRef{self.ptr, type_id_of<T>});
    }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) {
        callback(AnyMut{self.ptr, type_id_of<T>});
    }
    static constexpr auto as_reflect = &shared::self_as_reflect;
    static constexpr auto as_reflect_mut = &shared::self_as_reflect_mut;
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        if constexpr (std::is_move_constructible_v<T> && std::is_move_assignable_v<T>) {
            std::expected<T, ReflectBox> taken = take<T>(std::move(value));
            if (!taken) return std::unexpected(std::move(taken.error()));
            T previous = std::exchange(cast<T>(self), std::move(*taken));
            return ReflectBox::make<T>(std::move(previous));
        } else {
            // A value that cannot be moved cannot be replaced: every offer comes back.
            (void)self;
            return std::unexpected(std::move(value));
        }
    }
    static constexpr auto set_field = &shared::set_field_by_lookup;
    static constexpr auto field = &shared::field_by_listing;
    static constexpr auto field_mut = &shared::field_mut_by_listing;
    static constexpr auto as_array = &shared::no_array;
    static constexpr auto as_array_mut = &shared::no_array_mut;
    static constexpr auto as_list = &shared::no_list;
    static constexpr auto as_list_mut = &shared::no_list_mut;
    static constexpr auto as_inheritable_variable = &shared::no_inheritable_variable;
    static constexpr auto as_inheritable_variable_mut = &shared::no_inheritable_variable_mut;
    static constexpr auto as_hash_map = &shared::no_hash_map;
    static constexpr auto as_hash_map_mut = &shared::no_hash_map_mut;
    static constexpr auto as_handle = &shared::no_handle;
    static constexpr auto as_handle_mut = &shared::no_handle_mut;
    static void destroy(void* owned_self) { delete static_cast<T*>(owned_self); }
};

// Leaves that answer the name "self" with themselves (numbers, text, paths).
template <class T>
struct SelfNamedLeafReflector : DefaultReflector<T> {
    static constexpr auto field = &shared::field_self_named;
    static constexpr auto field_mut = &shared::field_mut_self_named;
};

namespace detail {

// Names and docs are constants, or functions of the value for wrappers that
// answer with what they hold.
#define KELVANE_REFLECT_CONSTANT_SLOT(slot, member)                               \
    template <class T>                                                            \
    std::string_view slot(Ref self) {                                             \
        if constexpr (std::is_invocable_v<decltype(Reflector<T>::member), Ref>) { \
            return Reflector<T>::member(self);                                    \
        } else {                                                                  \
            return Reflector<T>::member;                                          \
        }                                                                         \
    }
KELVANE_REFLECT_CONSTANT_SLOT(type_name_slot, type_name)
KELVANE_REFLECT_CONSTANT_SLOT(doc_slot, doc)
KELVANE_REFLECT_CONSTANT_SLOT(assembly_name_slot, assembly_name)
#undef KELVANE_REFLECT_CONSTANT_SLOT
template <class T>
std::span<const TypeId> derived_types_slot(Ref self) {
    if constexpr (std::is_invocable_v<decltype(Reflector<T>::derived_types), Ref>) {
        return Reflector<T>::derived_types(self);
    } else {
        return std::span<const TypeId>(Reflector<T>::derived_types);
    }
}

template <class T>
constexpr ReflectVTable make_reflect_vtable() {
    using R = Reflector<T>;
    return ReflectVTable{
        .type_id = type_id_of<T>,
        .debug_text = R::debug_text,
        .as_any_raw = R::as_any_raw,
        .as_any_raw_mut = R::as_any_raw_mut,
        .try_clone_box = R::try_clone_box,
        .query_derived_types = &derived_types_slot<T>,
        .type_name = &type_name_slot<T>,
        .doc = &doc_slot<T>,
        .fields_ref = R::fields_ref,
        .fields_mut = R::fields_mut,
        .into_any = R::into_any,
        .as_any = R::as_any,
        .as_any_mut = R::as_any_mut,
        .as_reflect = R::as_reflect,
        .as_reflect_mut = R::as_reflect_mut,
        .set = R::set,
        .assembly_name = &assembly_name_slot<T>,
        .set_field = R::set_field,
        .field = R::field,
        .field_mut = R::field_mut,
        .as_array = R::as_array,
        .as_array_mut = R::as_array_mut,
        .as_list = R::as_list,
        .as_list_mut = R::as_list_mut,
        .as_inheritable_variable = R::as_inheritable_variable,
        .as_inheritable_variable_mut = R::as_inheritable_variable_mut,
        .as_hash_map = R::as_hash_map,
        .as_hash_map_mut = R::as_hash_map_mut,
        .as_handle = R::as_handle,
        .as_handle_mut = R::as_handle_mut,
        .destroy = R::destroy,
    };
}

template <class T>
std::string_view field_value_type_name_slot(const void* self);

template <class T>
AnyRef field_value_as_any_ref(const void* self);
template <class T>
AnyMut field_value_as_any_mut(void* self);
template <class T>
Ref field_value_as_reflect(const void* self);
template <class T>
Mut field_value_as_reflect_mut(void* self);

}  // namespace detail

// The table of T. Only types that code uses get one.
template <class T>
inline constexpr ReflectVTable reflect_vtable = detail::make_reflect_vtable<T>();

// How a field of type T is seen in a field listing: the value itself.
template <class T>
inline constexpr FieldValueVTable field_value_vtable{
    .type_id = type_id_of<T>,
    .field_value_as_any_ref = &detail::field_value_as_any_ref<T>,
    .field_value_as_any_mut = &detail::field_value_as_any_mut<T>,
    .field_value_as_reflect = &detail::field_value_as_reflect<T>,
    .field_value_as_reflect_mut = &detail::field_value_as_reflect_mut<T>,
    .type_name = &detail::field_value_type_name_slot<T>,
};

namespace detail {

template <class T>
AnyRef field_value_as_any_ref(const void* self) {
    return reflect_vtable<T>.as_any_raw(Ref(self, &reflect_vtable<T>));
}
template <class T>
AnyMut field_value_as_any_mut(void* self) {
    return reflect_vtable<T>.as_any_raw_mut(Mut(self, &reflect_vtable<T>));
}
template <class T>
Ref field_value_as_reflect(const void* self) {
    return Ref(self, &reflect_vtable<T>);
}
template <class T>
Mut field_value_as_reflect_mut(void* self) {
    return Mut(self, &reflect_vtable<T>);
}
// A wrapper may name itself differently as a field value than through its
// reflected view.
template <class T>
std::string_view field_value_type_name_slot(const void* self) {
    if constexpr (requires { Reflector<T>::field_value_type_name; }) {
        return Reflector<T>::field_value_type_name;
    } else {
        return type_name_slot<T>(Ref(self, &reflect_vtable<T>));
    }
}

}  // namespace detail

template <class T>
FieldRef field_ref(const FieldMetadata& metadata, const T& value) {
    return FieldRef{&metadata, FieldValueRef{&value, &field_value_vtable<T>}};
}

template <class T>
FieldMut field_mut(const FieldMetadata& metadata, T& value) {
    return FieldMut{&metadata, FieldValueMut{&value, &field_value_vtable<T>}};
}

// ---------------------------------------------------------------------------
// Inline definitions

template <class T>
Ref Ref::of(const T& value) {
    return Ref(&value, &reflect_vtable<std::remove_cvref_t<T>>);
}

template <class T>
Mut Mut::of(T& value) {
    return Mut(&value, &reflect_vtable<std::remove_cvref_t<T>>);
}

namespace detail {

template <class Self>
Ref ReadOps<Self>::ref() const {
    const Self& self = static_cast<const Self&>(*this);
    return Ref(self.ptr, self.vtable);
}

template <class Self>
std::optional<ReflectBox> ReadOps<Self>::try_clone_box() const {
    return vt().try_clone_box(ref());
}

template <class Self>
void ReadOps<Self>::as_reflect(FunctionRef<void(Ref)> callback) const {
    vt().as_reflect(ref(), callback);
}

}  // namespace detail

inline Ref FieldValueRef::as_reflect() const {
    return vtable->field_value_as_reflect(ptr);
}
inline Ref FieldValueMut::as_reflect() const {
    return vtable->field_value_as_reflect(ptr);
}
inline Mut FieldValueMut::as_reflect_mut() const {
    return vtable->field_value_as_reflect_mut(ptr);
}

inline ReflectBox InheritableRef::clone_value_box() const {
    return vtable->clone_value_box(ptr);
}
inline ReflectBox InheritableMut::clone_value_box() const {
    return vtable->clone_value_box(ptr);
}

inline std::expected<ReflectBox, ReflectBox> Mut::set(ReflectBox value) const {
    return vtable->set(*this, std::move(value));
}

inline void Mut::set_field(std::string_view name, ReflectBox value,
                           FunctionRef<void(SetFieldResult)> callback) const {
    vtable->set_field(*this, name, std::move(value), callback);
}

inline std::expected<void, ReflectBox> ListMut::reflect_push(ReflectBox value) const {
    return vtable->reflect_push(ptr, std::move(value));
}
inline std::optional<ReflectBox> ListMut::reflect_pop() const {
    return vtable->reflect_pop(ptr);
}
inline std::optional<ReflectBox> ListMut::reflect_remove(std::uint64_t index) const {
    return vtable->reflect_remove(ptr, index);
}
inline std::expected<void, ReflectBox> ListMut::reflect_insert(std::uint64_t index, ReflectBox value) const {
    return vtable->reflect_insert(ptr, index, std::move(value));
}

inline std::expected<std::optional<ReflectBox>, RefusedEntry> HashMapMut::reflect_insert(
    ReflectBox key, ReflectBox value) const {
    return vtable->reflect_insert(ptr, std::move(key), std::move(value));
}

inline TypeId HandleRef::reflect_inner_type_id() const {
    return vtable->reflect_inner_type_id(ptr);
}
inline std::string_view HandleRef::reflect_inner_type_name() const {
    return vtable->reflect_inner_type_name(ptr);
}
inline std::span<const TypeId> HandleRef::reflect_inner_derived_types() const {
    return vtable->reflect_inner_derived_types(ptr);
}
inline bool HandleRef::reflect_is_some() const {
    return vtable->reflect_is_some(ptr);
}
inline std::uint32_t HandleRef::reflect_index() const {
    return vtable->reflect_index(ptr);
}
inline std::uint32_t HandleRef::reflect_generation() const {
    return vtable->reflect_generation(ptr);
}
inline void HandleMut::reflect_set_index(std::uint32_t index) const {
    vtable->reflect_set_index(ptr, index);
}
inline void HandleMut::reflect_set_generation(std::uint32_t generation) const {
    vtable->reflect_set_generation(ptr, generation);
}

template <class T, class... Args>
ReflectBox ReflectBox::make(Args&&... args) {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "a box holds a plain value type");
    return ReflectBox(new T(std::forward<Args>(args)...), &reflect_vtable<T>);
}

template <class T>
ReflectBox ReflectBox::from(std::unique_ptr<T> value) {
    return ReflectBox(value.release(), &reflect_vtable<T>);
}

inline TypeId ReflectBox::type_id() const {
    return vtable_->type_id;
}
inline Ref ReflectBox::ref() const {
    return Ref(ptr_, vtable_);
}
inline Mut ReflectBox::mut() {
    return Mut(ptr_, vtable_);
}

inline AnyBox ReflectBox::into_any() && {
    return vtable_->into_any(std::exchange(ptr_, nullptr));
}

inline void ReflectBox::reset() {
    if (ptr_ != nullptr) vtable_->destroy(std::exchange(ptr_, nullptr));
}

// ---------------------------------------------------------------------------
// Getting the concrete type back

// The owned box as a box of T: the same block, nothing copied. A box of
// another type comes back untouched, and so does a wrapper that reports T's
// id while handing out another value (compared before anything is consumed).
template <class T>
std::expected<std::unique_ptr<T>, ReflectBox> downcast(ReflectBox value) {
    if (value.type_id() != type_id_of<T>) return std::unexpected(std::move(value));
    bool plain = false;
    value.ref().as_any([&](AnyRef any) { plain = any.type_id == type_id_of<T>; });
    if (!plain) return std::unexpected(std::move(value));
    AnyBox any = std::move(value).into_any();
    std::unique_ptr<T> typed = any.release_as<T>();
    if (!typed) shared::into_any_gave_another_type(detail::spelling<T>);
    return typed;
}

// The T moved out of the owned box, whose block is released. A box of another
// type comes back untouched.
template <class T>
std::expected<T, ReflectBox> take(ReflectBox value) {
    std::expected<std::unique_ptr<T>, ReflectBox> boxed = downcast<T>(std::move(value));
    if (!boxed) return std::unexpected(std::move(boxed.error()));
    return std::move(**boxed);
}

// Calls `callback` once: with the value as a T when what it hands out through
// `as_any` is a T (a wrapper hands out what it wraps), else with nullptr.
namespace detail {

// True when T's own `as_any` hands out the value itself: then a value whose
// table is T's needs no call to find out what `as_any` would give.
template <class T>
constexpr bool as_any_is_self() {
    if constexpr (requires { Reflector<T>::as_any; }) {
        return Reflector<T>::as_any == &DefaultReflector<T>::as_any &&
               Reflector<T>::as_any_mut == &DefaultReflector<T>::as_any_mut;
    } else {
        return false;
    }
}

}  // namespace detail

template <class T>
void downcast_ref(Ref value, FunctionRef<void(const T*)> callback) {
    if constexpr (detail::as_any_is_self<T>()) {
        if (value.vtable->type_id == type_id_of<T>) {
            callback(static_cast<const T*>(value.ptr));
            return;
        }
    }
    value.as_any([&](AnyRef any) { callback(any.get<T>()); });
}

template <class T>
void downcast_mut(Mut value, FunctionRef<void(T*)> callback) {
    if constexpr (detail::as_any_is_self<T>()) {
        if (value.vtable->type_id == type_id_of<T>) {
            callback(static_cast<T*>(value.ptr));
            return;
        }
    }
    value.as_any_mut([&](AnyMut any) { callback(any.get<T>()); });
}

}  // namespace kelvane_core::reflect
