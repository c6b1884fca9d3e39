#include "kelvane-impl/scene/collider/collider.hpp"

#include <fmt/format.h>
#include <glm/matrix.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::collider {

namespace kv = kelvane_core::visitor;
namespace np = graph::physics;

// A copy never shares the source's native collider.
Collider::Collider(const Collider& other)
    : NodeKind(other),
      base(other.base),
      shape(other.shape),
      friction(other.friction),
      density(other.density),
      restitution(other.restitution),
      is_sensor(other.is_sensor),
      collision_groups(other.collision_groups),
      solver_groups(other.solver_groups),
      friction_combine_rule(other.friction_combine_rule),
      restitution_combine_rule(other.restitution_combine_rule) {}

Collider& Collider::operator=(const Collider& other) {
    if (this != &other) *this = Collider(other);
    return *this;
}

node::GraphNodeConstructor Collider::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Collider>("kelvane-impl");
    constructor.with_group("Physics").with_variant("Collider", [] {
        return node::Node(Collider(base::BaseBuilder().with_name("Collider").build_base()));
    });
    return constructor;
}

node::VisitResult Collider::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(shape, "Shape", visitor); !r) return r;
    if (auto r = kv::visit(friction, "Friction", visitor); !r) return r;
    if (auto r = kv::visit(density, "Density", visitor); !r) return r;
    if (auto r = kv::visit(restitution, "Restitution", visitor); !r) return r;
    if (auto r = kv::visit(is_sensor, "IsSensor", visitor); !r) return r;
    if (auto r = kv::visit(collision_groups, "CollisionGroups", visitor); !r) return r;
    if (auto r = kv::visit(solver_groups, "SolverGroups", visitor); !r) return r;
    if (auto r = kv::visit(friction_combine_rule, "FrictionCombineRule", visitor); !r) return r;
    return kv::visit(restitution_combine_rule, "RestitutionCombineRule", visitor);
}

np::ColliderDesc Collider::native_desc(np::NativeShape native_shape, node::NodeHandle self_handle) const {
    np::ColliderDesc desc;
    desc.shape = std::move(native_shape);
    desc.translation = base.local_transform().local_position().get();
    desc.rotation = base.local_transform().local_rotation().get();
    desc.friction = friction.get();
    desc.restitution = restitution.get();
    desc.density = density.get().value_or(1.0f);
    desc.is_sensor = is_sensor.get();
    desc.collision_groups = collision_groups.get();
    desc.solver_groups = solver_groups.get();
    desc.friction_combine_rule = friction_combine_rule.get();
    desc.restitution_combine_rule = restitution_combine_rule.get();
    desc.user_data = np::UserData::of_handle({self_handle.index, self_handle.generation});
    return desc;
}

std::optional<np::NativeShape> Collider::converted_shape(const graph::NodeSyncContext& context) const {
    // Shapes gathered from other nodes are built in the collider's pose
    // without scale.
    const glm::mat4 rigid = graph::isometric_global_transform(context.nodes, base);
    const glm::mat4 inverse = glm::determinant(rigid) != 0.0f ? glm::inverse(rigid) : glm::mat4(0.0f);
    return collider_shape_into_native_shape(shape.get(), inverse, base.name().to_string(), context.nodes);
}

void Collider::on_removed_from_graph(graph::Graph& graph) {
    graph.physics.colliders().remove(native);
    native = np::ColliderHandle::invalid();
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native collider was removed for node: " + base.name().to_string());
}

void Collider::on_unlink(graph::Graph& graph) {
    if (graph.physics.colliders().remove(native)) native = np::ColliderHandle::invalid();
}

bool Collider::properties_need_sync() const {
    return shape.need_sync() || friction.need_sync() || density.need_sync() || restitution.need_sync() ||
           is_sensor.need_sync() || collision_groups.need_sync() || solver_groups.need_sync() ||
           friction_combine_rule.need_sync() || restitution_combine_rule.need_sync();
}

bool Collider::sync_settled() const {
    return base.global_enabled && native != np::ColliderHandle::invalid() && !properties_need_sync();
}

void Collider::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    np::ColliderSet colliders = context.physics.colliders();
    if (!base.global_enabled) {
        colliders.remove(native);
        native = np::ColliderHandle::invalid();
        return;
    }
    const bool changed = properties_need_sync();
    if (native != np::ColliderHandle::invalid()) {
        if (!changed || !colliders.contains(native)) return;
        // Every flag is taken in one pass: the engine gets the whole
        // description, the density included.
        shape.try_sync();
        friction.try_sync();
        density.try_sync();
        restitution.try_sync();
        is_sensor.try_sync();
        collision_groups.try_sync();
        solver_groups.try_sync();
        friction_combine_rule.try_sync();
        restitution_combine_rule.try_sync();
        std::optional<np::NativeShape> converted = converted_shape(context);
        if (!converted) {
            colliders.remove(native);
            native = np::ColliderHandle::invalid();
            return;
        }
        colliders.replace(native, native_desc(std::move(*converted), self_handle));
        return;
    }
    auto parent = context.nodes.try_borrow(base.parent);
    if (!parent) return;
    const auto* body = (*parent)->cast<rigidbody::RigidBody>();
    if (body == nullptr || body->native == np::RigidBodyHandle::invalid()) return;
    std::optional<np::NativeShape> converted = converted_shape(context);
    if (!converted) return;
    native = colliders.insert_with_parent(native_desc(std::move(*converted), self_handle), body->native);
    if (native == np::ColliderHandle::invalid()) return;  // the body's handle is stale
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native collider was created for node " + base.name().to_string());
}

void Collider::on_local_transform_changed(graph::NodeSyncContext& context) {
    np::ColliderSet colliders = context.physics.colliders();
    std::optional<np::ColliderDesc> desc = colliders.desc(native);
    if (!desc) return;
    desc->translation = base.local_transform().local_position().get();
    desc->rotation = base.local_transform().local_rotation().get();
    colliders.replace(native, *desc);
}

std::expected<void, std::string> Collider::validate(const Scene& scene) const {
    std::string text;
    auto parent = scene.graph.try_borrow(base.parent);
    if (!parent || (*parent)->cast<rigidbody::RigidBody>() == nullptr) {
        text +=
            "3D Collider must be a direct child of a 3D Rigid Body node, otherwise it will not have any "
            "effect!";
    }
    auto check = [&](const GeometrySource& source, std::string_view kind) {
        if (!scene.graph.try_borrow(source.handle))
            text += fmt::format("{} data source {} handle is invalid!", kind, source.handle.to_string());
    };
    if (const auto* trimesh = std::get_if<TrimeshShape>(&shape.get())) {
        for (const GeometrySource& source : trimesh->sources) check(source, "Trimesh");
    } else if (const auto* heightfield = std::get_if<HeightfieldShape>(&shape.get())) {
        check(heightfield->geometry_source, "Heightfield");
    } else if (const auto* polyhedron = std::get_if<ConvexPolyhedronShape>(&shape.get())) {
        check(polyhedron->geometry_source, "Polyhedron");
    }
    if (text.empty()) return {};
    return std::unexpected(std::move(text));
}

}  // namespace kelvane_impl::scene::collider

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::collider::Collider>;
