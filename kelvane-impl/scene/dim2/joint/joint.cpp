#include "kelvane-impl/scene/dim2/joint/joint.hpp"

#include <cmath>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/dim2/joint/frames.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/joint_sync.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::dim2::joint {

namespace kv = kelvane_core::visitor;

namespace {

const rigidbody::RigidBody* rigid_body_node(const graph::NodePool& nodes, node::NodeHandle handle) {
    auto found = nodes.try_borrow(handle);
    return found ? (*found)->cast<rigidbody::RigidBody>() : nullptr;
}

// The 2D world and types for the shared joint synchronisation.
struct SyncRules {
    static physics::PhysicsWorld& world(graph::NodeSyncContext& context) { return context.physics2d; }
    static const rigidbody::RigidBody* rigid_body_at(const graph::NodePool& nodes, node::NodeHandle handle) {
        return rigid_body_node(nodes, handle);
    }
    static physics::RigidBodyHandle native_body(const rigidbody::RigidBody& body) { return body.native_body; }
    static physics::Frame frame_from(const LocalFrame& frame) {
        return {frame.position, glm::vec2(frame.rotation.re, frame.rotation.im)};
    }
    static LocalFrame local_frame_from(const physics::Frame& frame) {
        return {frame.position, {frame.rotation.x, frame.rotation.y}};
    }
    static physics::Frame renormalised(physics::Frame frame) {
        const float length = std::hypot(frame.rotation.x, frame.rotation.y);
        frame.rotation = length > 0.0f ? frame.rotation / length : glm::vec2(1.0f, 0.0f);
        return frame;
    }
    static physics::ImpulseJointDesc convert(const JointParams& params, const physics::Frame& frame1,
                                             const physics::Frame& frame2) {
        return convert_joint_params(params, frame1, frame2);
    }
    static bool apply_motor(physics::ImpulseJointDesc& desc, const JointParams& params,
                            const JointMotorParams& motor) {
        return apply_motor_params(desc, params, motor);
    }
    static std::pair<physics::Frame, physics::Frame> local_frames(const base::Base& joint,
                                                                  const base::Base& body1,
                                                                  const base::Base& body2) {
        return calculate_local_frames(joint, body1, body2);
    }
};

}  // namespace

// A copy never shares the source's native joint.
Joint::Joint(const Joint& other)
    : NodeKind(other),
      base(other.base),
      params(other.params),
      motor_params(other.motor_params),
      body1(other.body1),
      body2(other.body2),
      contacts_enabled(other.contacts_enabled),
      local_frames(other.local_frames) {}

Joint& Joint::operator=(const Joint& other) {
    if (this != &other) *this = Joint(other);
    return *this;
}

Joint JointBuilder::build_joint() && {
    Joint joint(std::move(base_builder_).build_base());
    joint.params = InheritableVariable<JointParams>(std::move(params_));
    joint.motor_params = InheritableVariable<JointMotorParams>(motor_params_);
    joint.body1 = InheritableVariable<node::NodeHandle>(body1_);
    joint.body2 = InheritableVariable<node::NodeHandle>(body2_);
    joint.contacts_enabled = InheritableVariable<bool>(contacts_enabled_);
    return joint;
}

node::Node JointBuilder::build_node() && {
    return node::Node(std::move(*this).build_joint());
}

node::GraphNodeConstructor Joint::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Joint>("kelvane-impl");
    constructor.with_group("Physics 2D");
    auto variant = [&constructor](std::string_view name, JointParams params) {
        constructor.with_variant(std::string(name), [name = std::string(name), params] {
            return JointBuilder(base::BaseBuilder().with_name(name)).with_params(params).build_node();
        });
    };
    variant("Ball Joint 2D", BallJoint{});
    variant("Prismatic Joint 2D", PrismaticJoint{});
    variant("Fixed Joint 2D", FixedJoint{});
    return constructor;
}

node::VisitResult Joint::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(params, "Params", visitor); !r) return r;
    if (auto r = kv::visit(motor_params, "MotorParams", visitor); !r) return r;
    if (auto r = kv::visit(body1, "Body1", visitor); !r) return r;
    if (auto r = kv::visit(body2, "Body2", visitor); !r) return r;
    if (auto r = kv::visit(contacts_enabled, "ContactsEnabled", visitor); !r) return r;
    // Frames that cannot be read are as good as none: the joint binds anew.
    std::optional<JointLocalFrames> frames = local_frames;
    if (kv::visit(frames, "LocalFrames", visitor) && visitor.is_reading()) local_frames = frames;
    return {};
}

void Joint::on_removed_from_graph(graph::Graph& graph) {
    graph.physics2d.remove_joint(native);
    native = physics::ImpulseJointHandle::invalid();
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native joint 2D was removed for node: " + base.name().to_string());
}

void Joint::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    graph::physics::JointSync<SyncRules, Joint>(*this, context).sync(self_handle);
}

void Joint::on_global_transform_changed(const glm::mat4& new_global_transform, graph::NodeSyncContext&) {
    if (graph::physics::moved_beyond_rebind_threshold(base.global_transform, new_global_transform)) {
        local_frames.reset();
    }
}

std::expected<void, std::string> Joint::validate(const Scene& scene) const {
    if (rigid_body_node(scene.graph.pool(), body1.get()) == nullptr) {
        return std::unexpected(
            "2D Joint has invalid or unassigned handle to a first body, the joint will not operate!");
    }
    if (rigid_body_node(scene.graph.pool(), body2.get()) == nullptr) {
        return std::unexpected(
            "2D Joint has invalid or unassigned handle to a second body, the joint will not operate!");
    }
    return {};
}

}  // namespace kelvane_impl::scene::dim2::joint

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::joint::Joint>;
