#pragma once
// Writing animation poses into scene nodes. The three transform bindings go
// straight to the node's local transform (they are nearly every animated
// value, and a reflection path is resolved from text on every write); every
// other binding goes through reflection (`BoundValue::apply_to_object`).
//
// Each transform value asks the base node for its transform for change,
// which posts the node's transform-changed message to the graph whether or
// not the value differs; the transform's setters store only a changed value
// (a rotation equal to the stored one or its negation is the same). A value
// of the wrong kind is logged and skipped, and the values after it are still
// applied. Nothing here allocates.

#include <concepts>

#include "kelvane-animation/pose/pose.hpp"
#include "kelvane-animation/value/value.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::animation {

using NodePose = kelvane_animation::pose::NodePose<node::NodeHandle>;
using AnimationPose = kelvane_animation::pose::AnimationPose<node::NodeHandle>;

// Writes each value, in order, into the node.
void apply_values(const kelvane_animation::value::BoundValueCollection& values, node::NodeTrait& node);

// Writes a whole pose into the nodes `node_at` finds: it gives the live node
// of a handle, or null for a stale or out-of-range one (skipped silently). A
// node pose for the none handle means retargeting failed: logged, skipped.
template <class NodeLookup>
requires std::invocable<NodeLookup&, node::NodeHandle>
void apply_pose(const AnimationPose& pose, NodeLookup&& node_at) {
    for (const NodePose& node_pose : pose.poses) {
        if (node_pose.node.is_none()) {
            kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error,
                                            "Invalid node handle found for animation pose, most likely it "
                                            "means that animation retargeting "
                                            "failed!");
            continue;
        }
        if (node::Node* target = node_at(node_pose.node)) apply_values(node_pose.values, **target);
    }
}

}  // namespace kelvane_impl::scene::animation
