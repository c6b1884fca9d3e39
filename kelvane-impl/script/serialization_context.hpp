#pragma once
// What reading a scene or a model file needs besides the bytes: the node
// kinds and the script types by their UUIDs. The engine makes one when it
// starts, shares it with the resource loaders, and registers it on every
// reading visitor's blackboard (`visitor.blackboard.register_object(context)`)
// before a scene or a model is read. Both registries sit behind their own
// locks, so loads on the task pool and the main thread share one context.

#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/script/constructor.hpp"

namespace kelvane_impl::script {

struct SerializationContext {
    scene::node::GraphNodeConstructorContainer node_constructors;
    ScriptConstructorContainer script_constructors;
};

}  // namespace kelvane_impl::script
