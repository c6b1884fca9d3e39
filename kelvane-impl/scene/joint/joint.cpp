#include "kelvane-impl/scene/joint/joint.hpp"

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/joint_frames.hpp"
#include "kelvane-impl/scene/graph/physics/joint_sync.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::joint {

namespace kv = kelvane_core::visitor;
namespace np = graph::physics;

namespace {

const rigidbody::RigidBody* rigid_body_node(const graph::NodePool& nodes, node::NodeHandle handle) {
    auto found = nodes.try_borrow(handle);
    return found ? (*found)->cast<rigidbody::RigidBody>() : nullptr;
}

// The 3D world and types for the shared joint synchronisation.
struct SyncRules {
    static np::PhysicsWorld& world(graph::NodeSyncContext& context) { return context.physics; }
    static const rigidbody::RigidBody* rigid_body_at(const graph::NodePool& nodes, node::NodeHandle handle) {
        return rigid_body_node(nodes, handle);
    }
    static np::RigidBodyHandle native_body(const rigidbody::RigidBody& body) { return body.native; }
    static np::Frame frame_from(const LocalFrame& frame) {
        return {frame.position, glm::normalize(frame.rotation)};
    }
    static LocalFrame local_frame_from(const np::Frame& frame) { return {frame.translation, frame.rotation}; }
    static np::Frame renormalised(np::Frame frame) {
        frame.rotation = glm::normalize(frame.rotation);
        return frame;
    }
    static np::ImpulseJointDesc convert(const JointParams& params, const np::Frame& frame1,
                                        const np::Frame& frame2) {
        return np::convert_joint_params(params, frame1, frame2);
    }
    static bool apply_motor(np::ImpulseJointDesc& desc, const JointParams& params,
                            const JointMotorParams& motor) {
        return np::apply_motor_params(desc, params, motor);
    }
    static std::pair<np::Frame, np::Frame> local_frames(const base::Base& joint, const base::Base& body1,
                                                        const base::Base& body2) {
        return np::calculate_local_frames(joint, body1, body2);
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
      auto_rebind(other.auto_rebind),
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
    joint.auto_rebind = InheritableVariable<bool>(auto_rebind_);
    return joint;
}

node::Node JointBuilder::build_node() && {
    return node::Node(std::move(*this).build_joint());
}

node::GraphNodeConstructor Joint::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Joint>("kelvane-impl");
    constructor.with_group("Physics");
    auto variant = [&constructor](std::string_view name, JointParams params) {
        constructor.with_variant(std::string(name), [name = std::string(name), params] {
            return JointBuilder(base::BaseBuilder().with_name(name)).with_params(params).build_node();
        });
    };
    variant("Revolute Joint", RevoluteJoint{});
    variant("Ball Joint", BallJoint{});
    variant("Prismatic Joint", PrismaticJoint{});
    variant("Fixed Joint", FixedJoint{});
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
    if (auto r = kv::visit(auto_rebind, "AutoRebind", visitor); !r) return r;
    // Frames that cannot be read are as good as none: the joint binds anew.
    std::optional<JointLocalFrames> frames = local_frames;
    if (kv::visit(frames, "LocalFrames", visitor) && visitor.is_reading()) local_frames = frames;
    return {};
}

void Joint::on_removed_from_graph(graph::Graph& graph) {
    graph.physics.remove_joint(native);
    native = np::ImpulseJointHandle::invalid();
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native joint was removed for node: " + base.name().to_string());
}

void Joint::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    np::JointSync<SyncRules, Joint>(*this, context).sync(self_handle);
}

void Joint::on_global_transform_changed(const glm::mat4& new_global_transform, graph::NodeSyncContext&) {
    if (auto_rebind.get() && np::moved_beyond_rebind_threshold(base.global_transform, new_global_transform)) {
        local_frames.reset();
    }
}

std::expected<void, std::string> Joint::validate(const Scene& scene) const {
    if (rigid_body_node(scene.graph.pool(), body1.get()) == nullptr) {
        return std::unexpected(
            "3D Joint has invalid or unassigned handle to a first body, the joint will not operate!");
    }
    if (rigid_body_node(scene.graph.pool(), body2.get()) == nullptr) {
        return std::unexpected(
            "3D Joint has invalid or unassigned handle to a second body, the joint will not operate!");
    }
    return {};
}

}  // namespace kelvane_impl::scene::joint

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::joint::Joint>;
