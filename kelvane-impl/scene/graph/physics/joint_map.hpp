#pragma once
// The two-way map between joint nodes and the engine's joints, 3D and 2D:
// a joint is found from its node when the node changes and from the engine's
// handle when the engine removes it with one of its bodies. Each side holds
// at most one entry per handle; entering a pair replaces whatever either
// handle was paired with before.

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"

namespace kelvane_impl::scene::node {
class Node;
}

namespace kelvane_impl::scene::graph::physics {

template <class JointHandle>
class JointMap {
public:
    using NodeHandle = kelvane_core::pool::Handle<node::Node>;

    void insert(NodeHandle node, JointHandle joint) {
        remove_by_node(node);
        remove_by_joint(joint);
        node_to_joint_.insert_or_assign(node, joint);
        joint_to_node_.insert_or_assign(joint, node);
    }
    const JointHandle* joint_of(NodeHandle node) const {
        auto it = node_to_joint_.find(node);
        return it == node_to_joint_.end() ? nullptr : &it->second;
    }
    const NodeHandle* node_of(JointHandle joint) const {
        auto it = joint_to_node_.find(joint);
        return it == joint_to_node_.end() ? nullptr : &it->second;
    }
    void remove_by_node(NodeHandle node) {
        auto it = node_to_joint_.find(node);
        if (it == node_to_joint_.end()) return;
        joint_to_node_.erase(it->second);
        node_to_joint_.erase(it);
    }
    void remove_by_joint(JointHandle joint) {
        auto it = joint_to_node_.find(joint);
        if (it == joint_to_node_.end()) return;
        node_to_joint_.erase(it->second);
        joint_to_node_.erase(it);
    }
    std::size_t size() const { return node_to_joint_.size(); }

private:
    kelvane_core::hash::HashMap<NodeHandle, JointHandle> node_to_joint_;
    kelvane_core::hash::HashMap<JointHandle, NodeHandle> joint_to_node_;
};

}  // namespace kelvane_impl::scene::graph::physics
