#include "kelvane-impl/scene/animation/player.hpp"

#include <fmt/format.h>

#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::animation {

namespace kr = kelvane_core::reflect;
namespace kv = kelvane_core::visitor;

node::GraphNodeConstructor AnimationPlayer::constructor() {
    return node::GraphNodeConstructor::of<AnimationPlayer>("kelvane-impl")
        .with_variant(
            "Animation Player",
            [] {
                return AnimationPlayerBuilder(base::BaseBuilder().with_name("Animation Player")).build_node();
            })
        .with_group("Animation");
}

node::VisitResult AnimationPlayer::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(animations, "Animations", visitor); !r) return r;
    return kv::visit(auto_apply, "AutoApply", visitor);
}

void AnimationPlayer::update(graph::NodeUpdateContext& context) {
    play(context.dt, [&nodes = context.nodes](node::NodeHandle handle) -> node::Node* {
        auto found = nodes.try_borrow_mut(handle);
        return found ? *found : nullptr;
    });
}

node::NodeHandle AnimationPlayerBuilder::build(graph::Graph& graph) && {
    const node::NodeHandle handle = graph.pool().next_spawn_handle();
    return graph.add_node_at_handle(std::move(*this).build_node(), handle);
}

kr::AnyRef AnimationPlayer::query_component_ref(kr::TypeId type) const {
    if (type == kr::type_id_of<AnimationPlayer>) return as_any();
    if (type == kr::type_id_of<decltype(animations)>) return kr::AnyRef{&animations, type};
    if (type == kr::type_id_of<bool>) return kr::AnyRef{&auto_apply, type};
    return kr::AnyRef{};
}

kr::AnyMut AnimationPlayer::query_component_mut(kr::TypeId type) {
    if (type == kr::type_id_of<AnimationPlayer>) return as_any_mut();
    if (type == kr::type_id_of<decltype(animations)>) return kr::AnyMut{&animations, type};
    if (type == kr::type_id_of<bool>) return kr::AnyMut{&auto_apply, type};
    return kr::AnyMut{};
}

std::string debug_text(const AnimationPlayer& player) {
    return fmt::format("AnimationPlayer {{ base: {}, animations: {}, auto_apply: {} }}",
                       base::debug_text(player.base), kelvane_animation::debug_text(*player.animations),
                       player.auto_apply);
}

}  // namespace kelvane_impl::scene::animation

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::animation::AnimationPlayer>;
