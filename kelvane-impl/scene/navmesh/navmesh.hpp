#pragma once
// `NavigationalMesh`: the node kind that carries a navigation mesh in a
// scene, so that it is saved with the scene, inherited from prefabs and
// drawn for debugging. The navmesh itself (utils/navmesh.hpp) lives behind a
// shared read-write lock in a `Container`, which the node's copies share: a
// change made through one copy is seen through all of them.
//
// Saved form: a region holding "Base" and "Navmesh" (the inheritable
// variable; its value is the navmesh's own form, written under the lock),
// nothing under "Navmesh" while the variable is not marked modified.

#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/utils/navmesh.hpp"

namespace kelvane_impl::scene::navmesh {

using utils::navmesh::Navmesh;
using utils::navmesh::SharedNavmesh;

// One field, "0": the shared handle. Copies share the navmesh.
struct Container {
    SharedNavmesh handle = std::make_shared<kelvane_core::sync::RwLock<Navmesh>>();

    // A container around this navmesh, not shared with anything yet.
    static Container of(Navmesh navmesh);

    // The same vertices and triangles in the same order (under both read
    // locks, this one first); nothing else of the navmesh counts.
    friend bool operator==(const Container& a, const Container& b);

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

KELVANE_REFLECT(Container, "kelvane_impl::scene::navmesh::Container", "kelvane-impl",
                KELVANE_FIELD_AS(handle, "0"))

class NavigationalMesh : public node::NodeKind<NavigationalMesh> {
public:
    // A default base and an empty navmesh, marked modified.
    NavigationalMesh() = default;
    NavigationalMesh(base::Base b, Container container) : base(std::move(b)), navmesh(std::move(container)) {}

    // d0ce963c-b50a-4707-bd21-af6dc0d1c668
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xd0, 0xce, 0x96, 0x3c, 0xb5, 0x0a, 0x47, 0x07, 0xbd, 0x21, 0xaf, 0x6d, 0xc0, 0xd1, 0xc6, 0x68}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // No group; one variant, "Navmesh": a flat 2 × 2 square around the origin.
    static node::GraphNodeConstructor constructor();

    base::Base base;
    kelvane_core::variable::InheritableVariable<Container> navmesh;

    std::string_view type_label() const override { return "navmesh::NavigationalMesh"; }
    // Green: a small wire sphere at every vertex and the edges of every
    // triangle.
    void debug_draw(debug::SceneDrawingContext& context) override;
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
};

KELVANE_REFLECT(NavigationalMesh, "kelvane_impl::scene::navmesh::NavigationalMesh", "kelvane-impl",
                type_doc(" Navigational mesh (navmesh for short) is a surface which can be used for path "
                         "finding. Agents walk its triangles; build it by hand or from a level's walkable "
                         "geometry, and keep it in the scene with this node."),
                derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(navmesh, read_only))

}  // namespace kelvane_impl::scene::navmesh

// The kind's node members are compiled once, in navmesh.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::navmesh::NavigationalMesh>;
