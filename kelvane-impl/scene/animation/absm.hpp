#pragma once
// The animation blending state machine node: it owns a blending state
// machine and drives it with the animations of an animation player node of
// the same graph. On every scene update it switches the player's own playing
// off, evaluates the machine over the player's animations and writes the
// machine's final pose into the scene, as the player writes its poses. A
// missing player (none, removed, or a node of another kind) makes it do
// nothing; `validate` says so.
//
//   Machine machine;
//   machine.layers.push_back(MachineLayer::named("Base Layer"));
//   ... states, transitions, parameters ...
//   AnimationBlendingStateMachineBuilder(BaseBuilder())
//       .with_machine(std::move(machine))
//       .with_animation_player(player)
//       .build(graph);
//
// Saved under the graph's name: "Base", "Machine" and "AnimationPlayer", both
// as inheritable properties. `auto_update` is neither saved nor reflected: a
// loaded node updates.

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "kelvane-animation/machine/machine.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/animation/apply.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::animation {

using Machine = kelvane_animation::machine::Machine<node::NodeHandle>;
using MachineLayer = kelvane_animation::machine::MachineLayer<node::NodeHandle>;
using PlayerHandle = kelvane_core::pool::Handle<AnimationPlayer>;

class AnimationBlendingStateMachine : public node::NodeKind<AnimationBlendingStateMachine> {
public:
    // A default base, an empty machine, no player, updating.
    AnimationBlendingStateMachine() = default;
    AnimationBlendingStateMachine(base::Base base_, Machine machine_, PlayerHandle animation_player_)
        : base(std::move(base_)), machine(std::move(machine_)), animation_player(animation_player_) {}

    base::Base base;
    kelvane_core::variable::InheritableVariable<Machine> machine{Machine{}};
    kelvane_core::variable::InheritableVariable<PlayerHandle> animation_player{PlayerHandle{}};
    bool auto_update = true;

    // 4b08c753-2a10-41e3-8fb2-4fd0517e86bc
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x4b, 0x08, 0xc7, 0x53, 0x2a, 0x10, 0x41, 0xe3, 0x8f, 0xb2, 0x4f, 0xd0, 0x51, 0x7e, 0x86, 0xbc}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Animation"; one variant, "Animation Blending State Machine",
    // whose machine has one layer, "Base Layer".
    static node::GraphNodeConstructor constructor();

    // One update of `dt` seconds over `player`: the player stops playing by
    // itself, the machine runs over its animations and the final pose goes
    // into the nodes `node_at` finds (a live node for a handle, or null).
    // Per-update state: neither variable is marked.
    template <class NodeLookup>
    requires std::invocable<NodeLookup&, node::NodeHandle>
    void drive(AnimationPlayer& player, float dt, NodeLookup&& node_at) {
        player.auto_apply = false;
        const AnimationPose& pose =
            machine.get_value_mut_silent().evaluate(player.animations.get_value_mut_silent(), dt);
        apply_pose(pose, node_at);
    }

    // One `drive` by the update's dt, when updating and the player is there.
    void update(graph::NodeUpdateContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;

    std::string_view type_label() const override { return "animation::absm::AnimationBlendingStateMachine"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
    // The node itself, its inheritable machine, or its inheritable player handle, by type.
    kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const override;
    kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type) override;
};

KELVANE_REFLECT(
    AnimationBlendingStateMachine, "kelvane_impl::scene::animation::absm::AnimationBlendingStateMachine",
    "kelvane-impl",
    type_doc(
        " Animation blending state machine is a node that takes the animations of an animation player "
        "and mixes them through a blending state machine: layers of states and timed transitions driven "
        "by named parameters. It stops the player from playing its animations by itself and writes the "
        "machine's final pose into the scene on every update.\n\n A two-state machine in code:\n\n "
        "```cpp\n Machine machine;\n machine.parameters.add(\"Run\", Parameter::rule(false));\n "
        "MachineLayer layer = MachineLayer::named(\"Base Layer\");\n auto idle = "
        "layer.add_state(State::showing(\"Idle\", layer.add_node(PoseNode::play_animation(idle_anim))));\n "
        "auto run = layer.add_state(State::showing(\"Run\", "
        "layer.add_node(PoseNode::play_animation(run_anim))));\n "
        "layer.add_transition(Transition::between(\"Start\", 0.3f, idle, run, "
        "LogicNode::parameter(\"Run\")));\n layer.active_state = idle;\n "
        "machine.layers.push_back(std::move(layer));\n "
        "AnimationBlendingStateMachineBuilder(BaseBuilder()).with_machine(std::move(machine))"
        ".with_animation_player(player).build(graph);\n ```"),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(machine), KELVANE_FIELD(animation_player))

// "AnimationBlendingStateMachine { base: ..., machine: ..., animation_player: ..., auto_update: true }"
std::string debug_text(const AnimationBlendingStateMachine& node);

class AnimationBlendingStateMachineBuilder {
public:
    explicit AnimationBlendingStateMachineBuilder(base::BaseBuilder base_builder)
        : base_builder_(std::move(base_builder)) {}

    AnimationBlendingStateMachineBuilder&& with_machine(Machine machine) && {
        machine_ = std::move(machine);
        return std::move(*this);
    }
    AnimationBlendingStateMachineBuilder&& with_animation_player(PlayerHandle player) && {
        animation_player_ = player;
        return std::move(*this);
    }

    AnimationBlendingStateMachine build_machine() && {
        return AnimationBlendingStateMachine(std::move(base_builder_).build_base(), std::move(machine_),
                                             animation_player_);
    }
    node::Node build_node() && { return node::Node(std::move(*this).build_machine()); }
    // Adds the node to the graph and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    Machine machine_;
    PlayerHandle animation_player_;
};

}  // namespace kelvane_impl::scene::animation

// The kind's node members are compiled once, in absm.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::animation::AnimationBlendingStateMachine>;
