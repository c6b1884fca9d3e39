#pragma once
// A node's instance identifier: a UUID that stays with the node across saving
// and loading (the graph maps it to the node's current handle). A node gets
// a random one when its base is built; copies keep it until a copy operation
// gives them new ones. Saved as a plain UUID under its owner's name.

#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::base {

struct SceneNodeId {
    kelvane_core::uuid::Uuid value;

    static SceneNodeId new_random() { return SceneNodeId{kelvane_core::uuid::Uuid::new_v4()}; }

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor) {
        return kelvane_core::visitor::visit(value, name, visitor);
    }
    friend bool operator==(const SceneNodeId&, const SceneNodeId&) = default;
    friend void hash_append(kelvane_core::hash::FastHasher& h, const SceneNodeId& id) {
        hash_append(h, id.value);
    }
};

// "SceneNodeId(" the UUID ")".
inline std::string debug_text(const SceneNodeId& id) {
    return "SceneNodeId(" + id.value.to_string() + ")";
}

KELVANE_REFLECT(
    SceneNodeId, "kelvane_impl::scene::base::SceneNodeId", "kelvane-impl",
    type_doc(" Unique id of a node, that could be used as a reliable \"index\" of the node. This id "
             "is mostly useful for network games."),
    KELVANE_FIELD_AS(value, "0"))

}  // namespace kelvane_impl::scene::base
