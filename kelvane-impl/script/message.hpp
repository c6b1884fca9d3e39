#pragma once
// Script messages: how scripts talk to the scripts of other nodes of their
// scene without holding on to them.
//
// A payload is any type a game declares; a node listens for a payload type
// (or for a 64-bit key that payloads of a type supply per message) by
// subscribing through the dispatcher, and a script posts through the
// scene's sender:
//
//   struct Ping : script::MessagePayload<Ping> {
//       std::string debug() const override { return "Ping"; }
//   };
//   context.message_dispatcher.subscribe_to<Ping>(context.handle);   // in on_init
//   context.message_sender.send_global(Ping{});                      // anywhere
//
// The script processor delivers the messages at the end of the scene's
// update, after every script was updated; messages posted while messages
// are delivered are delivered in the same call. Where a message goes:
// - Targeted(node): that node, when it is subscribed to the message's key;
// - Hierarchical Up from a root: the root, its parent, ... up to the scene
//   root, each that is subscribed;
// - Hierarchical Down from a root: the root and its whole subtree (children
//   last first, depth first), each that is subscribed;
// - Global: every subscribed node.
// Subscriptions belong to nodes, not scripts: when any script of a node is
// de-initialised, the node loses all of them.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace kelvane_impl::scene::node {
class Node;
}  // namespace kelvane_impl::scene::node

namespace kelvane_impl::script {

using MessageNodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

class ScriptMessagePayload {
public:
    virtual ~ScriptMessagePayload() = default;

    // The concrete type's identity: the key of subscriptions to the type.
    virtual kelvane_core::reflect::TypeId type_id() const = 0;
    virtual std::string debug() const = 0;
    // A key of the message's own; when given it is the key subscriptions
    // are looked up by instead of the type.
    virtual std::optional<std::uint64_t> message_key() const { return std::nullopt; }

    // The payload as T, or null when it is of another type.
    template <class T>
    T* cast() {
        return type_id() == kelvane_core::reflect::type_id_of<T> ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* cast() const {
        return type_id() == kelvane_core::reflect::type_id_of<T> ? static_cast<const T*>(this) : nullptr;
    }

protected:
    ScriptMessagePayload() = default;
    ScriptMessagePayload(const ScriptMessagePayload&) = default;
    ScriptMessagePayload& operator=(const ScriptMessagePayload&) = default;
};

// The type identity of a payload type Derived.
template <class Derived>
class MessagePayload : public ScriptMessagePayload {
public:
    kelvane_core::reflect::TypeId type_id() const override {
        return kelvane_core::reflect::type_id_of<Derived>;
    }
};

// What subscriptions are kept under: a payload type, or a key that payloads
// supply. Keys of the two kinds never compare equal.
struct MessageKey {
    enum class Kind : std::uint8_t { Type, Key };
    Kind kind = Kind::Type;
    kelvane_core::reflect::TypeId type;
    std::uint64_t key = 0;

    static MessageKey of_type(kelvane_core::reflect::TypeId type) { return {Kind::Type, type, 0}; }
    static MessageKey of_key(std::uint64_t key) { return {Kind::Key, {}, key}; }
    // The payload's own key when it has one, else its type.
    static MessageKey of(const ScriptMessagePayload& payload);

    friend bool operator==(const MessageKey&, const MessageKey&) = default;
    friend void hash_append(kelvane_core::hash::FastHasher& h, const MessageKey& key) {
        h.write_u8(static_cast<std::uint8_t>(key.kind));
        h.write_u64(key.type.high);
        h.write_u64(key.type.low);
        h.write_u64(key.key);
    }
};

enum class RoutingStrategy : std::uint8_t { Up, Down };

namespace message_kind {
struct Targeted {
    MessageNodeHandle target;
};
struct Hierarchical {
    MessageNodeHandle root;
    RoutingStrategy routing = RoutingStrategy::Up;
};
struct Global {};
}  // namespace message_kind

using ScriptMessageKind =
    std::variant<message_kind::Targeted, message_kind::Hierarchical, message_kind::Global>;

struct ScriptMessage {
    std::unique_ptr<ScriptMessagePayload> payload;
    ScriptMessageKind kind;

    // "ScriptMessage { payload: Ping, kind: Hierarchical { root: [Idx: 3; Gen: 1], routing: Up } }"
    std::string debug() const;
};

// The sending end of a scene's message channel; copies post into the same
// channel, from any thread. A send fails (handing the message back) only
// once the scene's scripting has ended.
class ScriptMessageSender {
public:
    explicit ScriptMessageSender(kelvane_core::sync::Sender<ScriptMessage> sender)
        : sender_(std::move(sender)) {}

    std::expected<void, ScriptMessage> send(ScriptMessage message) const {
        return sender_.send(std::move(message));
    }

    template <class P>
    std::expected<void, ScriptMessage> send_to_target(MessageNodeHandle target, P payload) const {
        return send({std::make_unique<P>(std::move(payload)), message_kind::Targeted{target}});
    }
    template <class P>
    std::expected<void, ScriptMessage> send_hierarchical(MessageNodeHandle root, RoutingStrategy routing,
                                                         P payload) const {
        return send({std::make_unique<P>(std::move(payload)), message_kind::Hierarchical{root, routing}});
    }
    template <class P>
    std::expected<void, ScriptMessage> send_global(P payload) const {
        return send({std::make_unique<P>(std::move(payload)), message_kind::Global{}});
    }

private:
    kelvane_core::sync::Sender<ScriptMessage> sender_;
};

// The receiving end of a scene's message channel and the scene's
// subscriptions: for each key, the nodes that listen to it.
class ScriptMessageDispatcher {
public:
    using NodeSet = kelvane_core::hash::HashSet<MessageNodeHandle>;

    explicit ScriptMessageDispatcher(kelvane_core::sync::Receiver<ScriptMessage> receiver)
        : receiver_(std::move(receiver)) {}

    template <class P>
    void subscribe_to(MessageNodeHandle node) {
        subscribe(MessageKey::of_type(kelvane_core::reflect::type_id_of<P>), node);
    }
    template <class P>
    void unsubscribe_from(MessageNodeHandle node) {
        unsubscribe(MessageKey::of_type(kelvane_core::reflect::type_id_of<P>), node);
    }
    void subscribe(const MessageKey& key, MessageNodeHandle node) { subscriptions_[key].insert(node); }
    // A key whose last node goes keeps its (empty) entry.
    void unsubscribe(const MessageKey& key, MessageNodeHandle node);
    // Takes the node out of every subscription.
    void unsubscribe_node(MessageNodeHandle node);

    // The nodes subscribed to `key`, or null when the key was never subscribed to.
    const NodeSet* subscribers(const MessageKey& key) const;
    kelvane_core::sync::Receiver<ScriptMessage>& receiver() { return receiver_; }

private:
    kelvane_core::sync::Receiver<ScriptMessage> receiver_;
    kelvane_core::hash::HashMap<MessageKey, NodeSet> subscriptions_;
};

}  // namespace kelvane_impl::script
