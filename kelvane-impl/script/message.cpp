#include "kelvane-impl/script/message.hpp"

#include <fmt/format.h>

namespace kelvane_impl::script {

namespace {

std::string kind_debug(const ScriptMessageKind& kind) {
    if (const auto* targeted = std::get_if<message_kind::Targeted>(&kind))
        return fmt::format("Targeted({})", targeted->target.debug());
    if (const auto* hierarchical = std::get_if<message_kind::Hierarchical>(&kind))
        return fmt::format("Hierarchical {{ root: {}, routing: {} }}", hierarchical->root.debug(),
                           hierarchical->routing == RoutingStrategy::Up ? "Up" : "Down");
    return "Global";
}

}  // namespace

MessageKey MessageKey::of(const ScriptMessagePayload& payload) {
    if (auto key = payload.message_key()) return of_key(*key);
    return of_type(payload.type_id());
}

std::string ScriptMessage::debug() const {
    return fmt::format("ScriptMessage {{ payload: {}, kind: {} }}", payload->debug(), kind_debug(kind));
}

void ScriptMessageDispatcher::unsubscribe(const MessageKey& key, MessageNodeHandle node) {
    if (auto found = subscriptions_.find(key); found != subscriptions_.end()) found->second.erase(node);
}

void ScriptMessageDispatcher::unsubscribe_node(MessageNodeHandle node) {
    for (auto& [key, nodes] : subscriptions_) nodes.erase(node);
}

const ScriptMessageDispatcher::NodeSet* ScriptMessageDispatcher::subscribers(const MessageKey& key) const {
    auto found = subscriptions_.find(key);
    return found == subscriptions_.end() ? nullptr : &found->second;
}

}  // namespace kelvane_impl::script
