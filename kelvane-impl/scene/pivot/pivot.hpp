#pragma once
// The simplest node kind: a point in space carrying only the base node's
// data. It groups nodes under one transform, marks positions, and is the
// root ("SceneRoot") of every scene graph. Saved exactly as its base, under
// the caller's name, with no region of its own.
//
//   Handle<Node> door = PivotBuilder(BaseBuilder().with_name("Door")).build(graph);

#include <string_view>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::pivot {

class Pivot : public node::NodeKind<Pivot> {
public:
    Pivot() = default;
    explicit Pivot(base::Base b) : base(std::move(b)) {}

    base::Base base;

    // dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xdd, 0x2e, 0xcb, 0x96, 0xb1, 0xf4, 0x4e, 0xe0, 0x94, 0x3b, 0x2a, 0x4d, 0x18, 0x44, 0xe3, 0xbb}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // No group; one variant, "Pivot".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "pivot::Pivot"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override {
        return base.visit(name, visitor);
    }
};

KELVANE_REFLECT(Pivot, "kelvane_impl::scene::pivot::Pivot", "kelvane-impl",
                type_doc(" A simplest possible node which represents point in space."),
                derived_from<node::Node>, KELVANE_FIELD(base))

// "Pivot { base: ... }"
std::string debug_text(const Pivot& pivot);

class PivotBuilder {
public:
    explicit PivotBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    Pivot build_pivot() && { return Pivot(std::move(base_builder_).build_base()); }
    node::Node build_node() && { return node::Node(std::move(*this).build_pivot()); }
    // Adds the pivot to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
};

}  // namespace kelvane_impl::scene::pivot

// The kind's node members are compiled once, in pivot.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::pivot::Pivot>;
