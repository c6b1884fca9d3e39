#include "kelvane-impl/scene/animation/absm.hpp"

#include <fmt/format.h>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::animation {

namespace kr = kelvane_core::reflect;
namespace kv = kelvane_core::visitor;

node::GraphNodeConstructor AnimationBlendingStateMachine::constructor() {
    return node::GraphNodeConstructor::of<AnimationBlendingStateMachine>("kelvane-impl")
        .with_variant("Animation Blending State Machine",
                      [] {
                          Machine machine;
                          machine.layers.push_back(MachineLayer::named("Base Layer"));
                          return AnimationBlendingStateMachineBuilder(
                                     base::BaseBuilder().with_name("Animation Blending State Machine"))
                              .with_machine(std::move(machine))
                              .build_node();
                      })
        .with_group("Animation");
}

node::VisitResult AnimationBlendingStateMachine::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(machine, "Machine", visitor); !r) return r;
    return kv::visit(animation_player, "AnimationPlayer", visitor);
}

void AnimationBlendingStateMachine::update(graph::NodeUpdateContext& context) {
    if (!auto_update) return;
    auto found = context.nodes.try_borrow_mut(node::NodeHandle(animation_player->erased()));
    if (!found) return;
    const kr::AnyMut player = (**found)->query_component_mut(kr::type_id_of<AnimationPlayer>);
    if (player.ptr == nullptr) return;
    drive(*static_cast<AnimationPlayer*>(player.ptr), context.dt,
          [&nodes = context.nodes](node::NodeHandle handle) -> node::Node* {
              auto found = nodes.try_borrow_mut(handle);
              return found ? *found : nullptr;
          });
}

std::expected<void, std::string> AnimationBlendingStateMachine::validate(const Scene& scene) const {
    const node::Node* player = scene.graph.try_get(node::NodeHandle(animation_player->erased()));
    if (player != nullptr && (*player)->query_component_ref(kr::type_id_of<AnimationPlayer>).ptr != nullptr) {
        return {};
    }
    return std::unexpected(std::string(
        "Animation player is not set or invalid! Animation blending state machine won't operate! Set the "
        "animation player handle in the Inspector."));
}

node::NodeHandle AnimationBlendingStateMachineBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

kr::AnyRef AnimationBlendingStateMachine::query_component_ref(kr::TypeId type) const {
    if (type == kr::type_id_of<AnimationBlendingStateMachine>) return as_any();
    if (type == kr::type_id_of<decltype(machine)>) return kr::AnyRef{&machine, type};
    if (type == kr::type_id_of<decltype(animation_player)>) return kr::AnyRef{&animation_player, type};
    return kr::AnyRef{};
}

kr::AnyMut AnimationBlendingStateMachine::query_component_mut(kr::TypeId type) {
    if (type == kr::type_id_of<AnimationBlendingStateMachine>) return as_any_mut();
    if (type == kr::type_id_of<decltype(machine)>) return kr::AnyMut{&machine, type};
    if (type == kr::type_id_of<decltype(animation_player)>) return kr::AnyMut{&animation_player, type};
    return kr::AnyMut{};
}

std::string debug_text(const AnimationBlendingStateMachine& node) {
    return fmt::format(
        "AnimationBlendingStateMachine {{ base: {}, machine: {}, animation_player: {}, auto_update: {} }}",
        base::debug_text(node.base), kelvane_animation::machine::debug_text(*node.machine),
        node.animation_player->debug(), node.auto_update);
}

}  // namespace kelvane_impl::scene::animation

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::animation::AnimationBlendingStateMachine>;
