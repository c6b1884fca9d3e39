#pragma once
// Collision geometry and contact material for the 2D `RigidBody` it is a
// direct child of. Once per frame it mirrors its properties into a native
// collider attached to the parent's native body: created when the parent's
// body exists (logging "Native collider was created for node {name}"),
// replaced when a property is marked for sync (the density too, so the
// body's mass follows it), moved when its local transform changes, removed
// when the node is disabled, unlinked or removed from the graph, or its
// shape stops converting.
//
// A friction, restitution or density that is not finite, or a negative
// density, stays on the node and is not pushed; the log says
// "Collider {name}: {field} is not applied" once for each such change.
//
// Saved form: region with "Base", "Shape", "Friction", "Density",
// "Restitution", "IsSensor", "CollisionGroups", "SolverGroups",
// "FrictionCombineRule" and "RestitutionCombineRule", each property as an
// inheritable one. The native handle is not saved.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/dim2/collider/shape.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::dim2::collider {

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
    InheritableVariable<ColliderShape> shape{ColliderShape(BallShape{})};
    InheritableVariable<float> friction{0.0f};
    InheritableVariable<std::optional<float>> density{std::nullopt};
    InheritableVariable<float> restitution{0.0f};
    InheritableVariable<bool> is_sensor{false};
    InheritableVariable<InteractionGroups> collision_groups;
    InheritableVariable<InteractionGroups> solver_groups;
    InheritableVariable<CoefficientCombineRule> friction_combine_rule{CoefficientCombineRule::Average};
    InheritableVariable<CoefficientCombineRule> restitution_combine_rule{CoefficientCombineRule::Average};

    // The native collider, invalid while there is none.
    physics::ColliderHandle native = physics::ColliderHandle::invalid();

    // 2b1659ea-a116-4224-bcd4-7931e3ae3b40
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x2b, 0x16, 0x59, 0xea, 0xa1, 0x16, 0x42, 0x24, 0xbc, 0xd4, 0x79, 0x31, 0xe3, 0xae, 0x3b, 0x40}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics 2D"; one variant, "Collider": a unit box named
    // "Collider 2D".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "dim2::collider::Collider"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    void on_removed_from_graph(graph::Graph& graph) override;
    void on_unlink(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    // Enabled, with its native collider, nothing to push.
    bool sync_settled() const override;
    void on_local_transform_changed(graph::NodeSyncContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;

private:
    // Whether any property waits to be pushed.
    bool properties_need_sync() const;
    // The engine's shape for `shape` with the scene at hand.
    std::optional<physics::NativeShape> converted_shape(const graph::NodeSyncContext& context) const;
    // The engine's description of this collider with `native_shape`; a
    // refused material value keeps `previous`'s and is reported when it is
    // new (its flag set) or the collider is being created.
    physics::ColliderDesc native_desc(physics::NativeShape native_shape, node::NodeHandle self_handle,
                                      const physics::ColliderDesc& previous, bool creating) const;
};

KELVANE_REFLECT(
    Collider, "kelvane_impl::scene::dim2::collider::Collider", "kelvane-impl",
    type_doc(
        " Collider is a geometric entity that can be attached to a rigid body to allow to participate in "
        "contact generation, collision response and proximity queries."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(shape),
    KELVANE_FIELD(friction, min(0.0), step(0.05)), KELVANE_FIELD(density),
    KELVANE_FIELD(restitution, min(0.0), step(0.05)), KELVANE_FIELD(is_sensor),
    KELVANE_FIELD(collision_groups), KELVANE_FIELD(solver_groups), KELVANE_FIELD(friction_combine_rule),
    KELVANE_FIELD(restitution_combine_rule))

}  // namespace kelvane_impl::scene::dim2::collider

// The kind's node members are compiled once, in collider.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::collider::Collider>;
