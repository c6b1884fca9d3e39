#pragma once
// Scripts: game behaviour attached to scene nodes. A script type implements
// `ScriptTrait`; a node holds its scripts in records (`ScriptRecord`,
// scene/base/), each an optional `Script`: the owned script object and the
// two life-cycle flags the script processor reads and sets.
//
// Reflection sees through the wrapper: apart from its type identity, its
// debug text, cloning and its field-value name ("kelvane_impl::script::Script"),
// a reflected `Script` answers as the script object it wraps (`into_any`
// gives the object; the wrapper and its flags are dropped). A copy of a
// `Script` is a copy of the object with both flags false, so the processor
// initialises and starts it again.
//
// Declaring a script type (reflected, copyable, with a member visit):
//
//   struct DoorScript : script::ReflectedScript<DoorScript> {
//       float open_angle = 90.0f;
//       static constexpr kelvane_core::uuid::Uuid uuid{...};
//       kelvane_core::uuid::Uuid id() const override { return uuid; }
//       VisitResult visit(std::string_view name, Visitor& visitor) override;
//   };
//   KELVANE_REFLECT(DoorScript, "velarkin_client::DoorScript", "velarkin-client", KELVANE_FIELD(open_angle))
//
// The callbacks come after the script's saved form. Each may change the
// script and returns success or a `GameError`, which the engine queues with
// the callback's name and goes on; by default each succeeds and does
// nothing. The script processor (processor.hpp) calls them:
// - `on_init` once, in the first step that sees the script in an enabled
//   node of an enabled scene, again every step until it succeeds;
// - `on_start` once after `on_init` succeeded (a failure counts as started);
// - `on_update` every step from then on, the step of the start included;
// - `on_message` for every message routed to the script's node;
// - `on_deinit` when the script leaves (removed, its node deleted, its scene
//   removed or the engine shut down);
// - `on_os_event` for window and input events, by the windowed engine, once
//   initialised and started.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/engine/error.hpp"

namespace kelvane_impl::engine {
struct OsEvent;
}  // namespace kelvane_impl::engine

namespace kelvane_impl::script {

struct ScriptCallContext;
struct ScriptMessageCallContext;
struct ScriptDeinitCallContext;
class ScriptMessagePayload;

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

class ScriptTrait {
public:
    virtual ~ScriptTrait() = default;

    // 1. Debug text.
    virtual std::string debug() const = 0;
    // 2. Reflection: the object as a reflected value of its own type, and
    //    the owned object as a type-erased block of its own type.
    virtual kelvane_core::reflect::Ref as_reflect() const = 0;
    virtual kelvane_core::reflect::Mut as_reflect_mut() = 0;
    virtual kelvane_core::reflect::AnyBox into_any(std::unique_ptr<ScriptTrait> self) const = 0;
    // 3. A new object of the same type with the same data.
    virtual std::unique_ptr<ScriptTrait> clone_box() const = 0;
    // 4. The script type's UUID ("TypeUuid" in saved nodes).
    virtual kelvane_core::uuid::Uuid id() const = 0;
    // The script's own saved form, under a name.
    virtual VisitResult visit(std::string_view name, Visitor& visitor) = 0;

    // 5.-10. The life cycle (header comment).
    virtual engine::GameResult on_init(ScriptCallContext& context);
    virtual engine::GameResult on_start(ScriptCallContext& context);
    virtual engine::GameResult on_deinit(ScriptDeinitCallContext& context);
    virtual engine::GameResult on_os_event(const engine::OsEvent& event, ScriptCallContext& context);
    virtual engine::GameResult on_update(ScriptCallContext& context);
    virtual engine::GameResult on_message(ScriptMessagePayload& message, ScriptMessageCallContext& context);

protected:
    ScriptTrait() = default;
    ScriptTrait(const ScriptTrait&) = default;
    ScriptTrait(ScriptTrait&&) = default;
    ScriptTrait& operator=(const ScriptTrait&) = default;
    ScriptTrait& operator=(ScriptTrait&&) = default;
};

// The debug text, reflection and copy of a reflected, copyable Derived.
template <class Derived>
class ReflectedScript : public ScriptTrait {
public:
    std::string debug() const override { return kelvane_core::reflect::Ref::of(self()).debug_text(); }
    kelvane_core::reflect::Ref as_reflect() const override { return kelvane_core::reflect::Ref::of(self()); }
    kelvane_core::reflect::Mut as_reflect_mut() override { return kelvane_core::reflect::Mut::of(self()); }
    kelvane_core::reflect::AnyBox into_any(std::unique_ptr<ScriptTrait> owned) const override {
        auto* typed = static_cast<Derived*>(owned.release());
        return kelvane_core::reflect::AnyBox(typed, kelvane_core::reflect::type_id_of<Derived>,
                                             [](void* p) { delete static_cast<Derived*>(p); });
    }
    std::unique_ptr<ScriptTrait> clone_box() const override { return std::make_unique<Derived>(self()); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

class Script {
public:
    // `instance` must not be null.
    explicit Script(std::unique_ptr<ScriptTrait> instance) : instance_(std::move(instance)) {}
    Script(const Script& other) : instance_(other.instance_->clone_box()) {}
    Script(Script&&) noexcept = default;
    Script& operator=(const Script& other) {
        if (this != &other) {
            instance_ = other.instance_->clone_box();
            initialized = false;
            started = false;
        }
        return *this;
    }
    Script& operator=(Script&&) noexcept = default;

    const ScriptTrait& instance() const { return *instance_; }
    ScriptTrait& instance() { return *instance_; }
    std::unique_ptr<ScriptTrait> into_instance() && { return std::move(instance_); }

    // The object as T, or null when it is of another type.
    template <class T>
    const T* cast() const {
        return instance_->as_reflect().as_any_raw().get<T>();
    }
    template <class T>
    T* cast() {
        return instance_->as_reflect_mut().as_any_raw_mut().get<T>();
    }

    // "Script { instance: ..., initialized: false, started: false }"
    std::string debug() const;

    // True once `on_init` has succeeded.
    bool initialized = false;
    // True once `on_start` has been called.
    bool started = false;

private:
    std::unique_ptr<ScriptTrait> instance_;
};

}  // namespace kelvane_impl::script

namespace kelvane_core::reflect {

namespace detail {
inline constexpr std::string_view script_type_name = "kelvane_impl::script::Script";
}  // namespace detail

// A `Script` answers as its object (header comment), written out slot by slot.
template <>
struct Reflector<kelvane_impl::script::Script> : DefaultReflector<kelvane_impl::script::Script> {
    using S = kelvane_impl::script::Script;
    static Ref object(Ref self) { return cast<S>(self).instance().as_reflect(); }
    static Mut object(Mut self) { return cast<S>(self).instance().as_reflect_mut(); }

    static std::string_view type_name(Ref self) { return object(self).type_name(); }
    static constexpr std::string_view field_value_type_name = detail::script_type_name;
    static std::string_view doc(Ref self) { return object(self).doc(); }
    static std::string_view assembly_name(Ref self) { return object(self).assembly_name(); }

    static void debug_text(Ref self, std::string& out) { out += cast<S>(self).debug(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        object(self).fields_ref(callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        object(self).fields_mut(callback);
    }
    static AnyBox into_any(void* owned_self) {
        std::unique_ptr<S> script(static_cast<S*>(owned_self));
        std::unique_ptr<kelvane_impl::script::ScriptTrait> instance = std::move(*script).into_instance();
        const kelvane_impl::script::ScriptTrait* view = instance.get();
        return view->into_any(std::move(instance));
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) { object(self).as_any(callback); }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) {
        object(self).as_any_mut(callback);
    }
    static void as_reflect(Ref self, FunctionRef<void(Ref)> callback) { object(self).as_reflect(callback); }
    static void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
        object(self).as_reflect_mut(callback);
    }
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        return object(self).set(std::move(value));
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        object(self).field(name, callback);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        object(self).field_mut(name, callback);
    }
    static void as_array(Ref self, FunctionRef<void(std::optional<ArrayRef>)> callback) {
        object(self).as_array(callback);
    }
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
        object(self).as_array_mut(callback);
    }
    static void as_list(Ref self, FunctionRef<void(std::optional<ListRef>)> callback) {
        object(self).as_list(callback);
    }
    static void as_list_mut(Mut self, FunctionRef<void(std::optional<ListMut>)> callback) {
        object(self).as_list_mut(callback);
    }
};

namespace detail {
inline constexpr std::string_view script_slot_type_name = "std::optional<kelvane_impl::script::Script>";
}  // namespace detail

// The slot: an optional value whose held type names itself only at run time,
// so its own name is spelled here. Otherwise the optional's rule: "Some@0"
// while filled, nothing while empty.
template <>
struct Reflector<std::optional<kelvane_impl::script::Script>>
    : DefaultReflector<std::optional<kelvane_impl::script::Script>> {
    using Slot = std::optional<kelvane_impl::script::Script>;
    static constexpr std::string_view type_name = detail::script_slot_type_name;

    static void debug_text(Ref self, std::string& out) {
        const Slot& slot = cast<Slot>(self);
        out += slot ? "Some(" + slot->debug() + ")" : std::string("None");
    }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const Slot& slot = cast<Slot>(self);
        if (!slot) return callback({});
        const std::array<FieldRef, 1> fields{
            ::kelvane_core::reflect::field_ref(detail::some_field_metadata, *slot)};
        callback(fields);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        Slot& slot = cast<Slot>(self);
        if (!slot) return callback({});
        std::array<FieldMut, 1> fields{
            ::kelvane_core::reflect::field_mut(detail::some_field_metadata, *slot)};
        callback(fields);
    }
};

}  // namespace kelvane_core::reflect
