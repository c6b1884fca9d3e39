#pragma once
// The animations of a glTF file as engine animations: tracks of the local
// position, rotation and scale of the model's nodes and of the blend-shape
// weights of its meshes (in percent), their keys thinned out within each
// value's tolerance. A value that every animation holds constant at the
// node's own value is left out of them all. An animation whose data cannot
// be read is logged and left out; the others still import.

#include <cstdint>
#include <span>
#include <vector>

#include "gltf/accessor.hpp"
#include "gltf/document.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::resource::gltf {

// The end of an animation's time slice: the largest `max` its channels'
// times declare, never below 0.
float animation_end_time(const ::gltf::Document& doc, const ::gltf::Animation& animation);

// Every animation of `doc` that reads, in document order. `node_handles`
// holds the engine node of each glTF node; `graph` is read for the nodes'
// current values.
std::vector<scene::animation::Animation> import_animations(
    const ::gltf::Document& doc, std::span<const scene::node::NodeHandle> node_handles,
    const scene::graph::Graph& graph, const ::gltf::BufferSource& buffers);

}  // namespace kelvane_impl::resource::gltf
