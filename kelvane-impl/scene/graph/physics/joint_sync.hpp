#pragma once
// What the 3D and 2D joint nodes share: keeping one native joint in step
// with a joint node's kind, motor, bodies and contacts switch, and binding
// it where the node stands. Included only by the two joint nodes' sources.
//
// `Rules` names a node kind's world and types:
//   World& world(NodeSyncContext&)
//   const Body* rigid_body_at(const NodePool&, NodeHandle)
//   BodyHandle native_body(const Body&)
//   Frame frame_from(const LocalFrame&) / LocalFrame local_frame_from(const Frame&)
//   Frame renormalised(Frame)
//   Desc convert(const Params&, const Frame&, const Frame&)
//   bool apply_motor(Desc&, const Params&, const MotorParams&)
//   std::pair<Frame, Frame> local_frames(const Base& joint, const Base& body1, const Base& body2)
// and the joint node has `base`, `params`, `motor_params`, `body1`, `body2`,
// `contacts_enabled`, `local_frames` and `native`.

#include <cmath>
#include <string>

#include <glm/mat4x4.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/context.hpp"

namespace kelvane_impl::scene::graph::physics {

template <class Rules, class JointNode>
class JointSync {
public:
    JointSync(JointNode& joint, NodeSyncContext& context) : joint_(joint), context_(context) {}

    void sync(NodeHandle self_handle) {
        auto& world = Rules::world(context_);
        if (!joint_.base.global_enabled) {
            world.remove_joint(joint_.native);
            joint_.native = decltype(joint_.native)::invalid();
            return;
        }
        if (world.impulse_joints().contains(joint_.native)) {
            update();
        } else {
            create(self_handle);
        }
    }

private:
    using LocalFrames = typename decltype(JointNode::local_frames)::value_type;

    void create(NodeHandle self_handle) {
        const auto* first = Rules::rigid_body_at(context_.nodes, joint_.body1.get());
        const auto* second = Rules::rigid_body_at(context_.nodes, joint_.body2.get());
        if (first == nullptr || second == nullptr) return;
        auto& world = Rules::world(context_);
        const auto native1 = Rules::native_body(*first);
        const auto native2 = Rules::native_body(*second);
        if (!world.bodies().contains(native1) || !world.bodies().contains(native2)) return;
        // A joint of a body with itself means nothing to either engine (Box2D
        // stops the program on one).
        if (native1 == native2) return;
        if (!joint_.local_frames) {
            const auto [frame1, frame2] = Rules::local_frames(joint_.base, first->base, second->base);
            joint_.local_frames =
                LocalFrames{Rules::local_frame_from(frame1), Rules::local_frame_from(frame2)};
        }
        auto desc = Rules::convert(joint_.params.get(), Rules::frame_from(joint_.local_frames->body1),
                                   Rules::frame_from(joint_.local_frames->body2));
        desc.contacts_enabled = joint_.contacts_enabled.get();
        auto joints = world.impulse_joints();
        joint_.native = joints.insert(native1, native2, desc);
        if (!joint_.native.is_valid()) return;
        joints.map().insert(self_handle, joint_.native);
        kelvane_core::log::Log::writeln(
            kelvane_core::log::MessageKind::Information,
            "Native joint was created for node " + joint_.base.name().to_string());
    }

    // Points one end of the native joint at the body `body` names; false
    // when the native joint went (both ends on one body).
    template <class Variable>
    bool retarget(Variable& body, bool first) {
        if (!body.need_sync()) return true;
        const auto* target = Rules::rigid_body_at(context_.nodes, body.get());
        if (target == nullptr) {
            body.try_sync();  // dropped: the native joint keeps its body
            return true;
        }
        auto& world = Rules::world(context_);
        // Until the new body's native body exists the joint stays where it
        // was and the change waits.
        if (!world.bodies().contains(Rules::native_body(*target))) return true;
        body.try_sync();
        auto joints = world.impulse_joints();
        auto [native1, native2] = *joints.bodies(joint_.native);
        (first ? native1 : native2) = Rules::native_body(*target);
        if (native1 == native2) {
            world.remove_joint(joint_.native);
            joint_.native = decltype(joint_.native)::invalid();
            return false;
        }
        joints.set_bodies(joint_.native, native1, native2);
        return true;
    }

    void update() {
        if (!retarget(joint_.body1, true) || !retarget(joint_.body2, false)) return;
        auto& world = Rules::world(context_);
        auto joints = world.impulse_joints();
        // A new kind keeps the joint where it is, without motor and with
        // contacts on, until their own changes follow.
        if (const auto* kind = joint_.params.try_sync()) {
            const auto current = *joints.desc(joint_.native);
            joints.set_desc(joint_.native, Rules::convert(*kind, Rules::renormalised(current.frame1),
                                                          Rules::renormalised(current.frame2)));
        }
        if (const auto* motor = joint_.motor_params.try_sync()) {
            auto desc = *joints.desc(joint_.native);
            if (!Rules::apply_motor(desc, joint_.params.get(), *motor)) {
                kelvane_core::log::Log::writeln(
                    kelvane_core::log::MessageKind::Warning,
                    "Try to modify motor parameters for unsupported joint type, this "
                    "operation will be ignored.");
            } else {
                joints.set_desc(joint_.native, desc);
                const auto [native1, native2] = *joints.bodies(joint_.native);
                auto bodies = world.bodies();
                bodies.get_mut(native1);  // a lookup for change wakes the body
                bodies.get_mut(native2);
            }
        }
        if (const bool* contacts = joint_.contacts_enabled.try_sync()) {
            auto desc = *joints.desc(joint_.native);
            desc.contacts_enabled = *contacts;
            joints.set_desc(joint_.native, desc);
        }
        if (joint_.local_frames) return;
        // Moved: bound anew where the joint and its bodies stand now.
        const auto* first = Rules::rigid_body_at(context_.nodes, joint_.body1.get());
        const auto* second = Rules::rigid_body_at(context_.nodes, joint_.body2.get());
        if (first == nullptr || second == nullptr) return;
        const auto [frame1, frame2] = Rules::local_frames(joint_.base, first->base, second->base);
        joints.set_desc(joint_.native, Rules::convert(joint_.params.get(), frame1, frame2));
        joint_.local_frames = LocalFrames{Rules::local_frame_from(frame1), Rules::local_frame_from(frame2)};
    }

    JointNode& joint_;
    NodeSyncContext& context_;
};

// Whether a node moved enough for its joint to bind anew: more than 0.001
// in any element of its world transform (a NaN counts as a move).
inline bool moved_beyond_rebind_threshold(const glm::mat4& from, const glm::mat4& to) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(std::abs(to[c][r] - from[c][r]) <= 0.001f)) return true;
        }
    }
    return false;
}

}  // namespace kelvane_impl::scene::graph::physics
