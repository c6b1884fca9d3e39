#pragma once
// A value whose every mutable access is reported to the node's graph: the
// transform, the visibility and the enabled flag of a base node. Reading
// posts nothing; `get_mut` first posts one `NodeMessage` (the node's handle
// and the property's kind) through the sender, when there is one, and then
// hands out the value. A failed send is logged as an error and the access
// goes on.
//
// Towards reflection a tracked property is its value (its name, fields,
// views and copies are the value's); reflection never posts through it: the
// base node posts for all three at once.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::scene::base {

enum class NodeMessageKind : std::uint8_t {
    TransformChanged = 0,
    VisibilityChanged = 1,
    EnabledFlagChanged = 2,
};

// What a node tells its graph: this node's `kind` of value was accessed for change.
struct NodeMessage {
    kelvane_core::pool::Handle<node::Node> node;
    NodeMessageKind kind = NodeMessageKind::TransformChanged;

    bool operator==(const NodeMessage&) const = default;
};

// Posts one message; a receiver that is gone is logged, never fatal.
inline void post_node_message(const kelvane_core::sync::Sender<NodeMessage>& sender, NodeMessage message) {
    if (!sender.send(message)) {
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error,
                                        "Operation failed! Reason: sending on a closed channel");
    }
}

template <class T>
class TrackedProperty {
public:
    template <class... Args>
    explicit TrackedProperty(NodeMessageKind kind, Args&&... args)
        : property_(std::forward<Args>(args)...), kind_(kind) {}

    const T& get() const { return property_; }
    T& get_mut() {
        post();
        return property_;
    }
    // The value for change without a message (loading, reflection's own path).
    T& get_mut_silent() { return property_; }

    NodeMessageKind kind() const { return kind_; }
    void connect(kelvane_core::pool::Handle<node::Node> handle,
                 kelvane_core::sync::Sender<NodeMessage> sender) {
        node_handle_ = handle;
        sender_ = std::move(sender);
    }
    void post() const {
        if (sender_) post_node_message(*sender_, NodeMessage{node_handle_, kind_});
    }

private:
    T property_;
    NodeMessageKind kind_;
    kelvane_core::pool::Handle<node::Node> node_handle_;
    std::optional<kelvane_core::sync::Sender<NodeMessage>> sender_;
};

}  // namespace kelvane_impl::scene::base

namespace kelvane_core::reflect {

template <class T>
struct Reflector<kelvane_impl::scene::base::TrackedProperty<T>>
    : DefaultReflector<kelvane_impl::scene::base::TrackedProperty<T>> {
    using P = kelvane_impl::scene::base::TrackedProperty<T>;

    static constexpr std::string_view type_name = Reflector<T>::type_name;
    static Ref inner(Ref self) { return Ref::of(cast<P>(self).get()); }
    static Mut inner(Mut self) { return Mut::of(cast<P>(self).get_mut_silent()); }

    static std::string_view doc(Ref self) { return inner(self).doc(); }
    static void debug_text(Ref self, std::string& out) {
        const Ref value = inner(self);
        value.vtable->debug_text(value, out);
    }
    static std::optional<ReflectBox> try_clone_box(Ref self) { return inner(self).try_clone_box(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        inner(self).fields_ref(callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        inner(self).fields_mut(callback);
    }
    static AnyBox into_any(void* owned_self) {
        std::unique_ptr<P> property(static_cast<P*>(owned_self));
        return std::move(ReflectBox::make<T>(std::move(property->get_mut_silent()))).into_any();
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) { inner(self).as_any(callback); }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) { inner(self).as_any_mut(callback); }
    static void as_reflect(Ref self, FunctionRef<void(Ref)> callback) { inner(self).as_reflect(callback); }
    static void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
        inner(self).as_reflect_mut(callback);
    }
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        return inner(self).set(std::move(value));
    }
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback) {
        inner(self).set_field(name, std::move(value), callback);
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        inner(self).field(name, callback);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        inner(self).field_mut(name, callback);
    }
    static void as_inheritable_variable(Ref self, FunctionRef<void(std::optional<InheritableRef>)> callback) {
        inner(self).as_inheritable_variable(callback);
    }
    static void as_inheritable_variable_mut(Mut self,
                                            FunctionRef<void(std::optional<InheritableMut>)> callback) {
        inner(self).as_inheritable_variable_mut(callback);
    }
};

}  // namespace kelvane_core::reflect
