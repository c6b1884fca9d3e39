#pragma once
// An inheritable variable: one property of a scene object (a node, a mesh
// surface) with a flag byte that says whether this object changed it.
//
// An object made from a prefab takes every property it did not change from
// its counterpart in the prefab (walk.hpp); a change made by the owner or
// through reflection takes the property out of that inheritance and asks
// for it to be pushed into the outside object that mirrors it (a physics
// body, a collider, a joint, a sound source). Saving writes only the
// properties that the object changed, unless the visitor asks for
// everything.
//
//   InheritableVariable<float> radius = 1.0f;        // a builder's value: MODIFIED
//   float old = radius.set_value_and_mark(2.0f);     // MODIFIED | NEED_SYNC
//   if (const float* r = radius.try_sync()) body.set_radius(*r);  // NEED_SYNC cleared
//
// Towards reflection the variable is its held value: its type name, docs,
// fields, list views, typed reads (`as_any`), copies and `into_any` are the
// value's. Only its type id, its debug text, its raw view (`as_any_raw`), its
// field-value view, its package ("kelvane-core") and its variable view are
// its own. `set`, `set_field`, `field_mut`, `as_array_mut` and `as_list_mut`
// mark it (MODIFIED and NEED_SYNC) before anything else, whatever they then
// find; the other mutable accesses (`fields_mut`, `as_reflect_mut`,
// `as_any_mut`, `as_any_raw_mut`, the field-value view, the variable view)
// never mark. Maps and handles are never seen through it.
//
// Saved form: a region under the owner's field name holding "Value" (the
// value's own visit) and "Flags" (U8, NEED_SYNC cleared). The older form,
// the bare value under the field name, is still read and counts as changed.
//
// The flags are mutable: a pending sync is taken, and cleared, through a
// read-only owner. One thread at a time, like the object that holds it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"
#include "kelvane-core/variable/equality.hpp"
#include "kelvane-core/variable/flags.hpp"
#include "kelvane-core/variable/inherit_error.hpp"
#include "kelvane-core/variable/walk.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::variable {

template <class T>
class InheritableVariable {
public:
    // Builders and defaults make properties that belong to their object.
    InheritableVariable() : value_(), flags_(VariableFlags::MODIFIED) {}
    // A value becomes a property of a new object: MODIFIED, nothing to sync.
    InheritableVariable(T value) : value_(std::move(value)), flags_(VariableFlags::MODIFIED) {}
    InheritableVariable(T value, VariableFlags flags) : value_(std::move(value)), flags_(flags) {}

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    // Stores the new value, sets MODIFIED and NEED_SYNC and hands back the
    // previous value: how code changes a property.
    T set_value_and_mark(T value) {
        mark_modified();
        return std::exchange(value_, std::move(value));
    }
    // The value for change without marking: per-update state that neither
    // leaves inheritance nor needs a push (an animation's running time).
    T& get_value_mut_silent() { return value_; }

    // The value when a push into the outside object is pending (NEED_SYNC is
    // then cleared), else null.
    const T* try_sync() const {
        if (!contains(flags_, VariableFlags::NEED_SYNC)) return nullptr;
        flags_ = flags_ & ~VariableFlags::NEED_SYNC;
        return &value_;
    }

    VariableFlags flags() const { return flags_; }
    // Replaces the whole byte, unnamed bits included.
    void set_flags(VariableFlags flags) { flags_ = flags; }
    bool is_modified() const { return contains(flags_, VariableFlags::MODIFIED); }
    bool need_sync() const { return contains(flags_, VariableFlags::NEED_SYNC); }
    // MODIFIED and NEED_SYNC together; other bits stay.
    void mark_modified() { flags_ = flags_ | VariableFlags::MODIFIED | VariableFlags::NEED_SYNC; }
    // Back to following the parent; a pending sync stays.
    void reset_modified_flag() { flags_ = flags_ & ~VariableFlags::MODIFIED; }

    // Two variables are equal when their values are (values_equal); the
    // flags take no part, as in the comparison through reflection.
    friend bool operator==(const InheritableVariable& a, const InheritableVariable& b) {
        return values_equal(a.value_, b.value_);
    }

    // The saved form (see the header comment). Writing changes nothing in
    // memory: a pending sync stays pending. Reading:
    // - a region with a U8 "Flags": its "Value" and the stored byte (a
    //   "Value" that cannot be read leaves the value whole);
    // - else the bare value under `name` (older files), which sets MODIFIED;
    // - else, with no region at all: success, the value kept, MODIFIED
    //   cleared;
    // - else (a region without a readable "Flags"): its "Value" if readable,
    //   MODIFIED set, and the error of reading "Flags".
    // A read that fails part way never leaves a half-read value.
    visitor::VisitResult visit(std::string_view name, visitor::Visitor& visitor) {
        return visitor.is_reading() ? read(name, visitor) : write(name, visitor);
    }

private:
    friend struct reflect::Reflector<InheritableVariable>;

    visitor::VisitResult write(std::string_view name, visitor::Visitor& visitor) {
        if (!is_modified() && !visitor.writes_everything()) return {};
        auto region = visitor.enter_region(name);
        if (!region) return visitor::fail(std::move(region.error()));
        if (auto r = visitor::visit(value_, "Value", visitor); !r) return r;
        std::uint8_t stored = bits_of(flags_ & ~VariableFlags::NEED_SYNC);
        return visitor::visit(stored, "Flags", visitor);
    }

    visitor::VisitResult read(std::string_view name, visitor::Visitor& visitor) {
        std::optional<std::uint8_t> stored_flags;
        if (auto region = visitor.enter_region(name)) {
            if (auto found = visitor::find_field_of<std::uint8_t>("Flags", visitor)) stored_flags = **found;
        }
        if (stored_flags) {
            auto region = visitor.enter_region(name);
            if (!region) return visitor::fail(std::move(region.error()));
            read_whole(visitor, "Value");
            flags_ = static_cast<VariableFlags>(*stored_flags);
            return {};
        }
        // The older form: the bare value under the field's name.
        const bool bare = read_whole(visitor, name);
        flags_ = flags_ | VariableFlags::MODIFIED;
        if (bare) return {};
        auto region = visitor.enter_region(name);
        if (!region) {
            reset_modified_flag();
            return {};
        }
        read_whole(visitor, "Value");
        auto found = visitor::find_field_of<std::uint8_t>("Flags", visitor);
        if (!found) return visitor::fail(std::move(found.error()));
        flags_ = static_cast<VariableFlags>(**found);
        return {};
    }

    // Reads into a copy, which replaces the value only when the read worked;
    // the error is dropped.
    bool read_whole(visitor::Visitor& visitor, std::string_view name) {
        T copy = value_;
        if (!visitor::visit(copy, name, visitor)) return false;
        value_ = std::move(copy);
        return true;
    }

    T value_;
    mutable VariableFlags flags_;
};

inline constexpr std::string_view variable_name_prefix = "kelvane_core::variable::InheritableVariable<";

namespace detail {

// Copies of a value hold variables of their own only when the value has
// parts; a number never does, so clearing them is skipped.
template <class T>
inline constexpr bool may_hold_variables = !std::is_scalar_v<T>;

}  // namespace detail

}  // namespace kelvane_core::variable

namespace kelvane_core::reflect {

template <class T>
struct Reflector<variable::InheritableVariable<T>> : DefaultReflector<variable::InheritableVariable<T>> {
    using V = variable::InheritableVariable<T>;

    static constexpr std::string_view type_name = Reflector<T>::type_name;
    // As a field value the variable names itself, with the held type in it.
    static constexpr std::string_view field_value_type_name =
        joined<variable::variable_name_prefix, Reflector<T>::type_name, angle_close>;

    static Ref inner(Ref self) { return Ref::of(cast<V>(self).value_); }
    static Mut inner(Mut self) { return Mut::of(cast<V>(self).value_); }
    // Marks the variable and hands out its value, for the operations that
    // replace the value or hand it out for change by name or as a list.
    static Mut marked_inner(Mut self) {
        cast<V>(self).mark_modified();
        return inner(self);
    }

    static std::string_view doc(Ref self) { return inner(self).doc(); }
    static std::span<const TypeId> derived_types(Ref self) { return inner(self).query_derived_types(); }

    // "7 (flags:MOD|SYNC)": the value's debug text and the flags'.
    static void debug_text(Ref self, std::string& out) {
        const Ref value = inner(self);
        value.vtable->debug_text(value, out);
        out += " (flags:";
        variable::write_debug(cast<V>(self).flags_, out);
        out += ')';
    }

    static std::optional<ReflectBox> try_clone_box(Ref self) { return inner(self).try_clone_box(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        inner(self).fields_ref(callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        inner(self).fields_mut(callback);
    }
    // The held value moves into a block of its own; the flags go with the variable.
    static AnyBox into_any(void* owned_self) {
        std::unique_ptr<V> variable(static_cast<V*>(owned_self));
        return std::move(ReflectBox::make<T>(std::move(variable->value_))).into_any();
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) { inner(self).as_any(callback); }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) { inner(self).as_any_mut(callback); }
    static void as_reflect(Ref self, FunctionRef<void(Ref)> callback) { inner(self).as_reflect(callback); }
    static void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
        inner(self).as_reflect_mut(callback);
    }

    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        return marked_inner(self).set(std::move(value));
    }
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback) {
        marked_inner(self).set_field(name, std::move(value), callback);
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        inner(self).field(name, callback);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        marked_inner(self).field_mut(name, callback);
    }
    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
        inner(self).as_array(callback);
    }
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
        marked_inner(self).as_array_mut(callback);
    }
    static void as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback) {
        inner(self).as_list(callback);
    }
    static void as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback) {
        marked_inner(self).as_list_mut(callback);
    }
    static void as_inheritable_variable(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback);
    static void as_inheritable_variable_mut(Mut self,
                                            FunctionRef<void(std::optional<InheritableMut>)> callback);

    // The variable view's own operations.

    static std::expected<std::optional<ReflectBox>, variable::InheritError> try_inherit(
        void* self, InheritableRef parent, std::span<const TypeId> ignored_types) {
        V& variable = *static_cast<V*>(self);
        const Ref parent_value = parent.inner_value_ref();
        const T* parent_held = parent_value.as_any_raw().template get<T>();
        if (parent_held == nullptr) {
            return std::unexpected(
                variable::InheritError{Ref::of(variable.value_).type_name(), parent_value.type_name()});
        }
        if (variable.is_modified()) return std::optional<ReflectBox>();
        T copy = *parent_held;
        if constexpr (variable::detail::may_hold_variables<T>) {
            variable::mark_inheritable_properties_non_modified(Mut::of(copy), ignored_types);
        }
        ReflectBox previous = ReflectBox::make<T>(std::move(variable.value_));
        variable.value_ = std::move(copy);
        return std::optional<ReflectBox>(std::move(previous));
    }
    static void reset_modified_flag(void* self) { static_cast<V*>(self)->reset_modified_flag(); }
    static std::uint8_t flags(const void* self) { return bits_of(static_cast<const V*>(self)->flags_); }
    static void set_flags(void* self, std::uint8_t flags) {
        static_cast<V*>(self)->flags_ = static_cast<variable::VariableFlags>(flags);
    }
    static bool is_modified(const void* self) { return static_cast<const V*>(self)->is_modified(); }
    // The other variable's value seen through its reflected view (its held
    // value), read as a T; another type is never equal.
    static bool value_equals(const void* self, InheritableRef other) {
        const T& own = static_cast<const V*>(self)->value_;
        bool equal = false;
        other.reflect().as_reflect([&](Ref theirs) {
            downcast_ref<T>(theirs, [&](const T* value) {
                if (value != nullptr) equal = variable::values_equal(own, *value);
            });
        });
        return equal;
    }
    static ReflectBox clone_value_box(const void* self) {
        return ReflectBox::make<T>(static_cast<const V*>(self)->value_);
    }
    static void mark_modified(void* self) { static_cast<V*>(self)->mark_modified(); }
    static Mut inner_value_mut(void* self) { return Mut::of(static_cast<V*>(self)->value_); }
    static Ref inner_value_ref(const void* self) { return Ref::of(static_cast<const V*>(self)->value_); }
};

// The variable view of InheritableVariable<T>: its reflection, then the
// inheritance operations.
template <class T>
inline constexpr InheritableVTable inheritable_vtable{
    .base = reflect_vtable<variable::InheritableVariable<T>>,
    .try_inherit = &Reflector<variable::InheritableVariable<T>>::try_inherit,
    .reset_modified_flag = &Reflector<variable::InheritableVariable<T>>::reset_modified_flag,
    .flags = &Reflector<variable::InheritableVariable<T>>::flags,
    .set_flags = &Reflector<variable::InheritableVariable<T>>::set_flags,
    .is_modified = &Reflector<variable::InheritableVariable<T>>::is_modified,
    .value_equals = &Reflector<variable::InheritableVariable<T>>::value_equals,
    .clone_value_box = &Reflector<variable::InheritableVariable<T>>::clone_value_box,
    .mark_modified = &Reflector<variable::InheritableVariable<T>>::mark_modified,
    .inner_value_mut = &Reflector<variable::InheritableVariable<T>>::inner_value_mut,
    .inner_value_ref = &Reflector<variable::InheritableVariable<T>>::inner_value_ref,
};

template <class T>
void Reflector<variable::InheritableVariable<T>>::as_inheritable_variable(
    Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback) {
    callback(InheritableRef{self.ptr, &inheritable_vtable<T>});
}

template <class T>
void Reflector<variable::InheritableVariable<T>>::as_inheritable_variable_mut(
    Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback) {
    callback(InheritableMut{self.ptr, &inheritable_vtable<T>});
}

}  // namespace kelvane_core::reflect

// The debug text, written whole: a width, a precision or the alternate form
// asked of it is accepted and ignored, and the value's and the flags' texts
// are their plain ones.
template <class T>
struct fmt::formatter<kelvane_core::variable::InheritableVariable<T>> {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}') ++it;
        return it;
    }
    template <class Context>
    auto format(const kelvane_core::variable::InheritableVariable<T>& variable, Context& ctx) const {
        const kelvane_core::reflect::Ref view = kelvane_core::reflect::Ref::of(variable);
        return fmt::format_to(ctx.out(), "{}", view.debug_text());
    }
};
