#pragma once
// Values of a type the engine does not know in advance, known by a 128-bit
// type UUID: a scene's user data is one. A DynTypeContainer holds at most one
// such value; saving stores the value's type UUID beside it, and loading
// makes a new value of that type through the registry of constructors,
// DynTypeConstructorContainer, which the code that creates a reading visitor
// places on its blackboard.
//
// Saved form of a container under the name N: region N with "TypeUuid" (the
// value's type UUID, the nil UUID when empty) and, only when a value is held,
// the value under "DynTypeData".
//
// Declaring a type of one's own (reflected, copyable, with a member visit):
//
//   struct LapNotes : dyntype::ReflectedDynamicValue<LapNotes> {
//       std::uint32_t laps = 0;
//       static constexpr uuid::Uuid uuid{...};
//       uuid::Uuid type_uuid() const override { return uuid; }
//       VisitResult visit(std::string_view name, Visitor& visitor) override;
//   };
//   KELVANE_REFLECT(LapNotes, "velarkin_client::LapNotes", "velarkin-client", KELVANE_FIELD(laps))
//
//   registry->add(LapNotes::uuid, "velarkin-client", [] { return std::make_unique<LapNotes>(); });

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/optional.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::dyntype {

// What a value stored in a container offers: its type UUID, a copy of
// itself, its debug form, its visit, and itself as a reflected value of its
// own type.
class DynamicValue {
public:
    virtual ~DynamicValue() = default;

    virtual uuid::Uuid type_uuid() const = 0;
    virtual std::unique_ptr<DynamicValue> clone_box() const = 0;
    virtual std::string debug() const = 0;
    virtual visitor::VisitResult visit(std::string_view name, visitor::Visitor& visitor) = 0;
    virtual reflect::FieldValueRef as_field_value() const = 0;
    virtual reflect::FieldValueMut as_field_value_mut() = 0;

protected:
    DynamicValue() = default;
    DynamicValue(const DynamicValue&) = default;
    DynamicValue(DynamicValue&&) = default;
    DynamicValue& operator=(const DynamicValue&) = default;
    DynamicValue& operator=(DynamicValue&&) = default;
};

// The copy, the debug form and the reflection of a reflected, copyable
// Derived; Derived gives type_uuid and visit itself.
template <class Derived>
class ReflectedDynamicValue : public DynamicValue {
public:
    std::unique_ptr<DynamicValue> clone_box() const override { return std::make_unique<Derived>(self()); }
    std::string debug() const override { return reflect::Ref::of(self()).debug_text(); }
    reflect::FieldValueRef as_field_value() const override {
        return reflect::FieldValueRef{&self(), &reflect::field_value_vtable<Derived>};
    }
    reflect::FieldValueMut as_field_value_mut() override {
        return reflect::FieldValueMut{&self(), &reflect::field_value_vtable<Derived>};
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// One owned value. Copying it copies the value through clone_box. A wrapper
// always holds a value (except after it was moved from, when it may only be
// destroyed or assigned to).
class DynTypeWrapper {
public:
    // `value` must not be null.
    explicit DynTypeWrapper(std::unique_ptr<DynamicValue> value);
    DynTypeWrapper(const DynTypeWrapper& other) : value_(other.value_->clone_box()) {}
    DynTypeWrapper(DynTypeWrapper&&) noexcept = default;
    DynTypeWrapper& operator=(const DynTypeWrapper& other) {
        if (this != &other) value_ = other.value_->clone_box();
        return *this;
    }
    DynTypeWrapper& operator=(DynTypeWrapper&&) noexcept = default;

    const DynamicValue& value() const { return *value_; }
    DynamicValue& value() { return *value_; }

    // "DynTypeWrapper(" the value's debug form ")".
    std::string debug() const { return "DynTypeWrapper(" + value_->debug() + ")"; }

private:
    std::unique_ptr<DynamicValue> value_;
};

// At most one value of a dynamic type; empty by default. Reflected with one
// field, "0", the optional wrapper.
struct DynTypeContainer {
    std::optional<DynTypeWrapper> value;

    bool is_some() const { return value.has_value(); }

    // "DynTypeContainer(None)", "DynTypeContainer(Some(DynTypeWrapper(...)))".
    std::string debug() const;

    // Reading a nil "TypeUuid" empties the container. Otherwise the value is
    // made by the blackboard's DynTypeConstructorContainer and read from
    // "DynTypeData"; it replaces the old content only when that read
    // succeeds. A missing registry or constructor is a DynTypeError carried
    // by the visitor's error; every failure leaves the container as it was.
    visitor::VisitResult visit(std::string_view name, visitor::Visitor& visitor);
};

enum class DynTypeErrorKind {
    ContainerEmpty,
    NoRegistry,
    UnregisteredType,  // the type UUID
    TypeMismatch,      // the actual and the expected type names
};

// The error of dynamic types; its debug form is its text. Carried by a
// visitor's error as its Any case.
class DynTypeError : public visitor::AnyError {
public:
    static DynTypeError container_empty() { return DynTypeError(DynTypeErrorKind::ContainerEmpty); }
    static DynTypeError no_registry() { return DynTypeError(DynTypeErrorKind::NoRegistry); }
    static DynTypeError unregistered_type(uuid::Uuid type_uuid);
    static DynTypeError type_mismatch(std::string actual, std::string expected);

    DynTypeErrorKind kind() const { return kind_; }
    const uuid::Uuid& type_uuid() const { return type_uuid_; }

    std::string to_string() const override;
    std::string debug() const override { return to_string(); }

    // The visitor's error carrying this one.
    visitor::VisitError into_visit_error() const;

private:
    explicit DynTypeError(DynTypeErrorKind kind) : kind_(kind) {}

    DynTypeErrorKind kind_;
    uuid::Uuid type_uuid_;
    std::string actual_;
    std::string expected_;
};

// Makes a new default value of one dynamic type.
using DynTypeConstructor = std::function<std::unique_ptr<DynamicValue>()>;

// A registered constructor with the name of the code package that registered
// it (a plug-in's reload removes its own constructors by it).
struct DynTypeConstructorEntry {
    DynTypeConstructor constructor;
    std::string assembly_name;
};

// The registry of constructors by type UUID, shared between threads; every
// operation takes its lock with the engine's time-limited lock.
class DynTypeConstructorContainer {
public:
    using Map = hash::HashMap<uuid::Uuid, DynTypeConstructorEntry>;

    // Registers a constructor. A UUID registered already keeps its earlier
    // constructor and the answer is false.
    bool add(const uuid::Uuid& type_uuid, std::string_view assembly_name, DynTypeConstructor constructor);

    // A new value of the type, or none when no constructor is registered for
    // it (or the constructor made nothing). The constructor runs outside the
    // lock, so it may use the registry itself.
    std::optional<DynTypeWrapper> try_create(const uuid::Uuid& type_uuid);

    // Removes the constructor of a UUID; false when there was none.
    bool remove(const uuid::Uuid& type_uuid);

    // The entries under the registry's lock, for iterating (held until the
    // guard goes).
    sync::Mutex<Map>::MutexGuard lock() { return map_.safe_lock(); }

private:
    sync::Mutex<Map> map_;
};

}  // namespace kelvane_core::dyntype

namespace kelvane_core::reflect {

namespace detail {
inline constexpr FieldMetadata dyn_type_content_field{"Content", "Content", "", "", false,
                                                      false,     {},        {}, {}, {}};
}  // namespace detail

// One field, "Content": the held value itself, as its own type.
template <>
struct Reflector<dyntype::DynTypeWrapper> : DefaultReflector<dyntype::DynTypeWrapper> {
    static constexpr std::string_view type_name = "kelvane_core::dyntype::DynTypeWrapper";

    static void debug_text(Ref self, std::string& out) { out += cast<dyntype::DynTypeWrapper>(self).debug(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const std::array<FieldRef, 1> fields{FieldRef{
            &detail::dyn_type_content_field, cast<dyntype::DynTypeWrapper>(self).value().as_field_value()}};
        callback(fields);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        std::array<FieldMut, 1> fields{
            FieldMut{&detail::dyn_type_content_field,
                     cast<dyntype::DynTypeWrapper>(self).value().as_field_value_mut()}};
        callback(fields);
    }
};

}  // namespace kelvane_core::reflect

namespace kelvane_core::dyntype {

inline std::string debug_text(const DynTypeContainer& container) {
    return container.debug();
}

KELVANE_REFLECT(DynTypeContainer, "kelvane_core::dyntype::DynTypeContainer", "kelvane-core",
                KELVANE_FIELD_AS(value, "0"))

}  // namespace kelvane_core::dyntype
