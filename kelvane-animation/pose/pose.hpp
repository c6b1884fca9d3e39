#pragma once
// A pose: what an animation (or a blend of animations) wants the animated
// objects to look like at one moment. For each animated object, the values
// bound to its position, scale, rotation or reflected properties, in the
// order they were added, plus the root motion that goes with them.
//
// Poses are rebuilt for every animated object every frame, so they recycle
// their storage: `reset` and `clone_into` keep the node-pose table's capacity
// and hand every value buffer they drop to `spare`, and new node poses take
// their buffer from there. Once the set of animated objects has stopped
// growing, rebuilding a pose allocates nothing.
//
// The table keeps node poses in the order they were inserted, with an index
// of open addressing beside them (a node-based hash map would free and
// allocate one node per object and frame). That order carries no meaning:
// no caller may depend on it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-animation/root_motion.hpp"
#include "kelvane-animation/value/value.hpp"
#include "kelvane-core/hash/hash_map.hpp"

namespace kelvane_animation::pose {

using ValueBuffer = std::vector<value::BoundValue>;

template <class H>
struct NodePose {
    H node{};
    value::BoundValueCollection values;
};

// Node poses by handle, at most one per handle.
template <class H>
class NodePoseMap {
public:
    NodePoseMap() = default;
    NodePoseMap(const NodePoseMap& other) : entries_(other.entries_) { rebuild_index(); }
    NodePoseMap(NodePoseMap&&) noexcept = default;
    NodePoseMap& operator=(const NodePoseMap& other) {
        if (this != &other) {
            entries_ = other.entries_;
            rebuild_index();
        }
        return *this;
    }
    NodePoseMap& operator=(NodePoseMap&&) noexcept = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    NodePose<H>* find(const H& node) {
        const std::uint32_t at = slot_of(node);
        return at == empty_slot ? nullptr : &entries_[slots_[at]];
    }
    const NodePose<H>* find(const H& node) const { return const_cast<NodePoseMap*>(this)->find(node); }

    // Adds a node pose for a handle that has none yet.
    NodePose<H>& insert(NodePose<H> pose) {
        if (find(pose.node) != nullptr) common::panic("a pose holds one node pose per node");
        if ((entries_.size() + 1) * 2 > slots_.size()) {
            entries_.push_back(std::move(pose));
            rebuild_index();
            return entries_.back();
        }
        entries_.push_back(std::move(pose));
        place(static_cast<std::uint32_t>(entries_.size() - 1));
        return entries_.back();
    }

    // Removes every node pose, handing each to `drop` first. Capacity stays.
    template <class F>
    void clear(F&& drop) {
        for (NodePose<H>& pose : entries_) drop(pose);
        entries_.clear();
        std::fill(slots_.begin(), slots_.end(), empty_slot);
    }

    // Removes the node poses `remove` answers true for, handing each to
    // `drop` first; the others keep their order.
    template <class Remove, class F>
    void remove_if(Remove&& remove, F&& drop) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (remove(entries_[i])) {
                drop(entries_[i]);
                continue;
            }
            if (kept != i) entries_[kept] = std::move(entries_[i]);
            ++kept;
        }
        if (kept == entries_.size()) return;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
        std::fill(slots_.begin(), slots_.end(), empty_slot);
        for (std::uint32_t i = 0; i < entries_.size(); ++i) place(i);
    }

private:
    static constexpr std::uint32_t empty_slot = 0xffff'ffffu;

    std::size_t home_of(const H& node) const {
        return kelvane_core::hash::Hasher<H>()(node) & (slots_.size() - 1);
    }

    // The slot that names `node`'s entry, or empty_slot.
    std::uint32_t slot_of(const H& node) const {
        if (slots_.empty()) return empty_slot;
        for (std::size_t at = home_of(node);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == empty_slot) return empty_slot;
            if (entries_[slots_[at]].node == node) return static_cast<std::uint32_t>(at);
        }
    }

    void place(std::uint32_t entry) {
        std::size_t at = home_of(entries_[entry].node);
        while (slots_[at] != empty_slot) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = entry;
    }

    // Slots for at least twice the entries, a power of two: probes stay short
    // and always end at an empty slot.
    void rebuild_index() {
        std::size_t wanted = 8;
        while (wanted < entries_.size() * 2) wanted *= 2;
        if (slots_.size() < wanted) slots_.assign(wanted, empty_slot);
        std::fill(slots_.begin(), slots_.end(), empty_slot);
        for (std::uint32_t i = 0; i < entries_.size(); ++i) place(i);
    }

    std::vector<NodePose<H>> entries_;
    std::vector<std::uint32_t> slots_;
};

template <class H>
class AnimationPose {
public:
    NodePoseMap<H> poses;
    std::optional<RootMotion> root_motion;
    // Empty buffers kept for their capacity.
    std::vector<ValueBuffer> spare;

    // Empties the pose for reuse: every buffer goes to `spare`; the root
    // motion stays.
    void reset() {
        poses.clear([this](NodePose<H>& pose) { recycle(pose); });
    }

    // Makes `dest` an exact copy of this pose, reusing its buffers.
    void clone_into(AnimationPose& dest) const {
        // New node poses first, so that the buffers of the dropped ones stay
        // in `spare` for the next frame rather than move over at once.
        for (const NodePose<H>& source : poses) {
            if (NodePose<H>* existing = dest.poses.find(source.node)) {
                existing->values.values.assign(source.values.values.begin(), source.values.values.end());
                continue;
            }
            dest.insert_copy(source);
        }
        dest.poses.remove_if([this](const NodePose<H>& pose) { return poses.find(pose.node) == nullptr; },
                             [&dest](NodePose<H>& pose) { dest.recycle(pose); });
        dest.root_motion = root_motion;
    }

    // Mixes `other` in; the weight is the other's share. Node poses only the
    // other has are copied unweighted; root motion blends against the
    // default when either side has none.
    void blend_with(const AnimationPose& other, float weight) {
        for (const NodePose<H>& theirs : other.poses) {
            if (NodePose<H>* mine = poses.find(theirs.node)) {
                mine->values.blend_with(theirs.values, weight);
                continue;
            }
            insert_copy(theirs);
        }
        if (!root_motion) root_motion = RootMotion{};
        root_motion->blend_with(other.root_motion ? *other.root_motion : RootMotion{}, weight);
    }

    // The node pose of `node`, made with a spare buffer when there is none.
    NodePose<H>& node_pose_for(const H& node) {
        if (NodePose<H>* existing = poses.find(node)) return *existing;
        return poses.insert(NodePose<H>{node, value::BoundValueCollection{take_buffer()}});
    }

private:
    void recycle(NodePose<H>& pose) {
        pose.values.values.clear();
        spare.push_back(std::move(pose.values.values));
    }

    ValueBuffer take_buffer() {
        if (spare.empty()) return {};
        ValueBuffer buffer = std::move(spare.back());
        spare.pop_back();
        if (!buffer.empty()) common::panic("recycled pose buffer must be empty");
        return buffer;
    }

    void insert_copy(const NodePose<H>& source) {
        ValueBuffer buffer = take_buffer();
        buffer.assign(source.values.values.begin(), source.values.values.end());
        poses.insert(NodePose<H>{source.node, value::BoundValueCollection{std::move(buffer)}});
    }
};

}  // namespace kelvane_animation::pose
