#pragma once
// The animation player: the node that owns a scene's animations and plays
// them. On every scene update it advances each enabled animation of its
// container by the frame's time and writes the animation's pose into the
// scene, one animation after the other in pool order, so that of two
// animations driving the same property the later one wins. The pose written
// is the one sampled before the time moved, with root motion already taken
// out. With `auto_apply` off it does nothing (a blending state machine then
// plays its animations instead). In a graph the player looks the animated
// nodes up in the graph's pool while it is itself out of its slot, so an
// animation bound to the player's own handle finds nothing and is skipped.
//
//   AnimationContainer<NodeHandle> animations;
//   animations.add(std::move(bounce));
//   NodeHandle player =
//       AnimationPlayerBuilder(BaseBuilder()).with_animations(std::move(animations)).build(graph);
//
// Saved under the graph's name: "Base", "Animations" (the container as an
// inheritable property: a prefab instance takes its animations from the
// prefab until changed), "AutoApply".

#include <concepts>
#include <string_view>
#include <utility>

#include "kelvane-animation/animation_container.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/animation/apply.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::animation {

using AnimationContainer = kelvane_animation::AnimationContainer<node::NodeHandle>;
using Animation = kelvane_animation::Animation<node::NodeHandle>;

class AnimationPlayer : public node::NodeKind<AnimationPlayer> {
public:
    // A default base, no animations (the empty container counts as set), auto-applying.
    AnimationPlayer() = default;
    AnimationPlayer(base::Base base_, AnimationContainer animations_, bool auto_apply_)
        : base(std::move(base_)), animations(std::move(animations_)), auto_apply(auto_apply_) {}

    base::Base base;
    kelvane_core::variable::InheritableVariable<AnimationContainer> animations{AnimationContainer{}};
    bool auto_apply = true;

    // 44d1c94e-354f-4f9a-b918-9d31c28aa16a
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x44, 0xd1, 0xc9, 0x4e, 0x35, 0x4f, 0x4f, 0x9a, 0xb9, 0x18, 0x9d, 0x31, 0xc2, 0x8a, 0xa1, 0x6a}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Animation"; one variant, "Animation Player".
    static node::GraphNodeConstructor constructor();

    // Plays one update of `dt` seconds: every enabled animation sampled,
    // advanced and written into the nodes `node_at` finds (a live node for a
    // handle, or null). Per-update state: the container is not marked.
    template <class NodeLookup>
    requires std::invocable<NodeLookup&, node::NodeHandle>
    void play(float dt, NodeLookup&& node_at) {
        if (!auto_apply) return;
        for (auto [handle, animation] : animations.get_value_mut_silent().pool.pairs()) {
            if (!animation.is_enabled()) continue;
            animation.update_pose();
            animation.advance(dt);
            apply_pose(animation.pose(), node_at);
        }
    }

    // One `play` by the update's dt over the graph's pool.
    void update(graph::NodeUpdateContext& context) override;

    std::string_view type_label() const override { return "animation::AnimationPlayer"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
    // The node itself, its inheritable container, or `auto_apply`, by type.
    kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const override;
    kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type) override;
};

KELVANE_REFLECT(
    AnimationPlayer, "kelvane_impl::scene::animation::AnimationPlayer", "kelvane-impl",
    type_doc(" Animation player is a node that contains multiple animations. It updates and plays all "
             "the animations. The node could be a source of animations for animation blending state "
             "machines. To create an animation player, add your animations (for example a bounce "
             "animation whose position track moves a node up and down) to a container:\n\n ```cpp\n "
             "AnimationContainer<NodeHandle> animations;\n animations.add(std::move(bounce));\n "
             "AnimationPlayerBuilder(BaseBuilder()).with_animations(std::move(animations))"
             ".build_node();\n ```"),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(animations), KELVANE_FIELD(auto_apply))

// "AnimationPlayer { base: ..., animations: ..., auto_apply: true }"
std::string debug_text(const AnimationPlayer& player);

class AnimationPlayerBuilder {
public:
    explicit AnimationPlayerBuilder(base::BaseBuilder base_builder)
        : base_builder_(std::move(base_builder)) {}

    // Replaces the builder's container (the previous one is dropped).
    AnimationPlayerBuilder&& with_animations(AnimationContainer animations) && {
        animations_ = std::move(animations);
        return std::move(*this);
    }
    AnimationPlayerBuilder&& with_auto_apply(bool auto_apply) && {
        auto_apply_ = auto_apply;
        return std::move(*this);
    }

    AnimationPlayer build_player() && {
        return AnimationPlayer(std::move(base_builder_).build_base(), std::move(animations_), auto_apply_);
    }
    node::Node build_node() && { return node::Node(std::move(*this).build_player()); }
    // Adds the player to the graph at the handle its pool gives next (the
    // slot freed last with its generation plus one, else a new slot of
    // generation 1) and gives that handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    AnimationContainer animations_;
    bool auto_apply_ = true;
};

}  // namespace kelvane_impl::scene::animation

// The kind's node members are compiled once, in player.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::animation::AnimationPlayer>;
