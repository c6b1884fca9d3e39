#pragma once
// One FBX model with geometry becomes one mesh node: each mesh geometry of
// the model gives one surface per material of the model (one when it has
// none), built from its polygons (triangulated), its layer elements and its
// skin and blend-shape deformers. The model's geometric transform is baked
// into the vertices; it is not part of the node's transform.
//
// Skin weights are gathered per control point, at most four: a fifth and
// later weight is dropped and the four kept are scaled to sum to 1, so a
// vertex never moves further than its bones take it. Each surface keeps one
// weight set per vertex whose effectors are, at this point, the FBX model
// handles of the bones (their index and generation in a node handle); the
// model conversion (convert.hpp) maps them to the bone nodes afterwards.
//
// Fails with the FbxError of the first broken reference (a handle of the
// wrong kind, an index past its array); nothing is added to the graph then.

#include <map>

#include <glm/mat4x4.hpp>

#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::resource::fbx::convert {

using kelvane_core::pool::Handle;
using scene::FbxComponent;
using scene::FbxModel;
using scene::FbxScene;

// The engine material made for each FBX material component.
using MaterialMap = std::map<Handle<FbxComponent>, kelvane_material::MaterialResource>;

// The single-precision factor of degrees to radians.
inline constexpr float degrees_to_radians = 0.017453292f;

// The rotation of Euler angles in degrees: about X first, then Y, then Z.
glm::quat euler_rotation(glm::vec3 degrees);

// Translation × rotation × scaling of the model's geometric properties.
glm::mat4 geometric_transform(const FbxModel& model);

// The bone of a weight while the model's nodes do not exist yet.
inline kelvane_impl::scene::node::NodeHandle bone_placeholder(Handle<FbxComponent> bone) {
    return kelvane_impl::scene::node::NodeHandle(bone.index, bone.generation);
}

// Builds the model's mesh node (base as given) and adds it to the graph.
error::FbxResult<kelvane_impl::scene::node::NodeHandle> convert_mesh(
    kelvane_impl::scene::base::BaseBuilder base, const FbxScene& fbx, const FbxModel& model,
    kelvane_impl::scene::graph::Graph& graph, const MaterialMap& materials);

// Adds the weight to a control point's set: appended while the set holds
// fewer than four, else dropped, and the four kept are scaled to sum to 1
// (unless they sum to almost nothing).
void add_bone_weight(kelvane_impl::scene::mesh::surface::VertexWeightSet& set, float weight,
                     kelvane_impl::scene::node::NodeHandle bone);

}  // namespace kelvane_impl::resource::fbx::convert
