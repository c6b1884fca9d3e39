#pragma once
// Collision geometry and contact material for the `RigidBody` it is a direct
// child of. Once per frame it mirrors its properties into a native collider
// attached to the parent's native body: created when the parent's body
// exists (logging "Native collider was created for node {name}"), replaced
// when a property is marked for sync, removed when the node is disabled,
// unlinked or removed from the graph, or its shape stops converting.
//
// Saved form: region with "Base", "Shape", "Friction", "Density",
// "Restitution", "IsSensor", "CollisionGroups", "SolverGroups",
// "FrictionCombineRule" and "RestitutionCombineRule", each property as an
// inheritable one. The native handle is not saved.

#include <optional>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/collider/shape.hpp"
#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::collider {

using graph::physics::CoefficientCombineRule;
using graph::physics::InteractionGroups;
using kelvane_core::variable::InheritableVariable;

class Collider : public node::NodeKind<Collider> {
public:
    Collider() = default;
    explicit Collider(base::Base b) : base(std::move(b)) {}
    Collider(const Collider& other);
    Collider& operator=(const Collider& other);
    Collider(Collider&&) = default;
    Collider& operator=(Collider&&) = default;

    base::Base base;
    InheritableVariable<ColliderShape> shape{ColliderShape(CuboidShape{})};
    InheritableVariable<float> friction{0.0f};
    InheritableVariable<std::optional<float>> density{std::nullopt};
    InheritableVariable<float> restitution{0.0f};
    InheritableVariable<bool> is_sensor{false};
    InheritableVariable<InteractionGroups> collision_groups;
    InheritableVariable<InteractionGroups> solver_groups;
    InheritableVariable<CoefficientCombineRule> friction_combine_rule{CoefficientCombineRule::Average};
    InheritableVariable<CoefficientCombineRule> restitution_combine_rule{CoefficientCombineRule::Average};

    // The native collider, invalid while there is none.
    graph::physics::ColliderHandle native = graph::physics::ColliderHandle::invalid();

    // bfaa2e82-9c19-4b99-983b-3bc115744a1d
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xbf, 0xaa, 0x2e, 0x82, 0x9c, 0x19, 0x4b, 0x99, 0x98, 0x3b, 0x3b, 0xc1, 0x15, 0x74, 0x4a, 0x1d}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics"; one variant, "Collider".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "collider::Collider"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    void on_removed_from_graph(graph::Graph& graph) override;
    void on_unlink(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    // Enabled, with its native collider, nothing to push.
    bool sync_settled() const override;
    void on_local_transform_changed(graph::NodeSyncContext& context) override;
    // One text naming a parent that is no 3D rigid body and every geometry
    // source that names no live node, or success.
    std::expected<void, std::string> validate(const Scene& scene) const override;

    // The engine's description of this collider with `shape` as its shape.
    graph::physics::ColliderDesc native_desc(graph::physics::NativeShape native_shape,
                                             node::NodeHandle self_handle) const;

private:
    // Whether any property waits to be pushed.
    bool properties_need_sync() const;
    // The shape as the engine takes it, in the collider's pose without scale.
    std::optional<graph::physics::NativeShape> converted_shape(const graph::NodeSyncContext& context) const;
};

KELVANE_REFLECT(
    Collider, "kelvane_impl::scene::collider::Collider", "kelvane-impl",
    type_doc(" Collider is a geometric entity that can be attached to a rigid body to allow participate "
             "it participate in contact generation, collision response and proximity queries."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(shape),
    KELVANE_FIELD(friction, min(0.0), step(0.05)), KELVANE_FIELD(density),
    KELVANE_FIELD(restitution, min(0.0), step(0.05)), KELVANE_FIELD(is_sensor),
    KELVANE_FIELD(collision_groups), KELVANE_FIELD(solver_groups), KELVANE_FIELD(friction_combine_rule),
    KELVANE_FIELD(restitution_combine_rule))

}  // namespace kelvane_impl::scene::collider

// The kind's node members are compiled once, in collider.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::collider::Collider>;
