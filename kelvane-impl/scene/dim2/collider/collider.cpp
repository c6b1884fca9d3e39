#include "kelvane-impl/scene/dim2/collider/collider.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/applicable.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::dim2::collider {

namespace kv = kelvane_core::visitor;
namespace np = dim2::physics;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

// The collider's place on its body: the local position's x and y and the
// turn about z (the yaw of the local rotation; 0 when the rotation has
// turned x onto the z axis). Scale is ignored.
std::pair<glm::vec2, float> place_on_body(const transform::Transform& transform) {
    const glm::vec3 p = transform.local_position().get();
    const glm::vec3 x_axis = glm::mat3_cast(transform.local_rotation().get())[0];
    const float angle = std::abs(x_axis.z) < 1.0f ? std::atan2(x_axis.y, x_axis.x) : 0.0f;
    return {glm::vec2(p.x, p.y), angle};
}

}  // namespace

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
    constructor.with_group("Physics 2D").with_variant("Collider", [] {
        Collider collider(base::BaseBuilder().with_name("Collider 2D").build_base());
        collider.shape = ColliderShape(CuboidShape{});
        return node::Node(std::move(collider));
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

np::ColliderDesc Collider::native_desc(np::NativeShape native_shape, node::NodeHandle self_handle,
                                       const np::ColliderDesc& previous, bool creating) const {
    np::ColliderDesc desc = previous;
    desc.shape = std::move(native_shape);
    std::tie(desc.translation, desc.angle) = place_on_body(base.local_transform());
    // A refused value is reported once: its flag is taken with it.
    auto take = [&](const auto& variable, auto& into, auto value, bool ok, std::string_view field) {
        if (ok) {
            into = value;
            return;
        }
        if (variable.try_sync() != nullptr || creating)
            graph::physics::applicable(false, "Collider " + base.name().to_string(), field);
    };
    take(friction, desc.friction, friction.get(), std::isfinite(friction.get()), "friction");
    take(restitution, desc.restitution, restitution.get(), std::isfinite(restitution.get()), "restitution");
    const float d = density.get().value_or(1.0f);
    take(density, desc.density, d, std::isfinite(d) && d >= 0.0f, "density");
    desc.is_sensor = is_sensor.get();
    desc.collision_groups = collision_groups.get();
    desc.solver_groups = solver_groups.get();
    desc.friction_combine_rule = friction_combine_rule.get();
    desc.restitution_combine_rule = restitution_combine_rule.get();
    desc.user_data = np::UserData::of_handle({self_handle.index, self_handle.generation});
    return desc;
}

std::optional<np::NativeShape> Collider::converted_shape(const graph::NodeSyncContext& context) const {
    // A tile map shape is built in the collider's own frame.
    const glm::mat4 inverse = glm::inverse(graph::isometric_global_transform(context.nodes, base));
    return collider_shape_into_native_shape(shape.get(), inverse, context.nodes);
}

void Collider::on_removed_from_graph(graph::Graph& graph) {
    graph.physics2d.colliders().remove(native);
    native = np::ColliderHandle::invalid();
    Log::writeln(MessageKind::Information,
                 "Native collider 2D was removed for node: " + base.name().to_string());
}

void Collider::on_unlink(graph::Graph& graph) {
    if (graph.physics2d.colliders().remove(native)) native = np::ColliderHandle::invalid();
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
    np::ColliderSet colliders = context.physics2d.colliders();
    if (!base.global_enabled) {
        colliders.remove(native);
        native = np::ColliderHandle::invalid();
        return;
    }
    const bool changed = properties_need_sync();
    if (native != np::ColliderHandle::invalid()) {
        if (!changed) return;
        std::optional<np::ColliderDesc> previous = colliders.desc(native);
        if (!previous) return;  // a stale handle is never repaired here
        // Every flag is taken in one pass: the engine gets the whole
        // description, the density included, so the body's mass follows it.
        std::optional<np::NativeShape> converted = converted_shape(context);
        np::ColliderDesc desc =
            converted ? native_desc(std::move(*converted), self_handle, *previous, false) : *previous;
        shape.try_sync();
        friction.try_sync();
        density.try_sync();
        restitution.try_sync();
        is_sensor.try_sync();
        collision_groups.try_sync();
        solver_groups.try_sync();
        friction_combine_rule.try_sync();
        restitution_combine_rule.try_sync();
        if (!converted) {
            colliders.remove(native);
            native = np::ColliderHandle::invalid();
            return;
        }
        colliders.replace(native, desc);
        return;
    }
    auto parent = context.nodes.try_borrow(base.parent);
    if (!parent) return;
    const auto* body = (*parent)->cast<rigidbody::RigidBody>();
    if (body == nullptr || body->native_body == np::RigidBodyHandle::invalid()) return;
    std::optional<np::NativeShape> converted = converted_shape(context);
    if (!converted) return;
    // A body handle that names no body (removed behind the node's back)
    // takes no collider: the collider waits as if there were no body.
    native = colliders.insert_with_parent(
        native_desc(std::move(*converted), self_handle, np::ColliderDesc{}, true), body->native_body);
    if (native == np::ColliderHandle::invalid()) return;
    Log::writeln(MessageKind::Information, "Native collider was created for node " + base.name().to_string());
}

void Collider::on_local_transform_changed(graph::NodeSyncContext& context) {
    np::ColliderSet colliders = context.physics2d.colliders();
    std::optional<np::ColliderDesc> desc = colliders.desc(native);
    if (!desc) return;
    std::tie(desc->translation, desc->angle) = place_on_body(base.local_transform());
    colliders.replace(native, *desc);
}

std::expected<void, std::string> Collider::validate(const Scene& scene) const {
    std::string text;
    auto parent = scene.graph.try_borrow(base.parent);
    if (!parent || (*parent)->cast<rigidbody::RigidBody>() == nullptr) {
        text +=
            "2D Collider must be a direct child of a 2D Rigid Body node, otherwise it will not have any "
            "effect!";
    }
    auto live = [&scene](node::NodeHandle handle) { return scene.graph.try_borrow(handle).has_value(); };
    if (const auto* trimesh = std::get_if<TrimeshShape>(&shape.get())) {
        for (const GeometrySource& source : trimesh->sources) {
            if (!live(source.handle))
                text += fmt::format("Trimesh shape data handle {} is invalid!", source.handle.to_string());
        }
    } else if (const auto* heightfield = std::get_if<HeightfieldShape>(&shape.get())) {
        if (!live(heightfield->geometry_source.handle)) {
            text += fmt::format("Heightfield shape data handle {} is invalid!",
                                heightfield->geometry_source.handle.to_string());
        }
    } else if (const auto* tile_map = std::get_if<TileMapShape>(&shape.get())) {
        if (!live(tile_map->tile_map.handle))
            text += fmt::format("Tile map shape data handle {} is invalid!",
                                tile_map->tile_map.handle.to_string());
    }
    if (text.empty()) return {};
    return std::unexpected(std::move(text));
}

}  // namespace kelvane_impl::scene::dim2::collider

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::collider::Collider>;
