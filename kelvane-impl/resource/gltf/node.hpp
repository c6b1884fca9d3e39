#pragma once
// The engine side of one glTF node: its local transform taken apart into
// position, rotation and scale, the base every imported node is built on, and
// the imported mesh data a mesh node takes its surfaces from.

#include <expected>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "gltf/document.hpp"
#include "kelvane-impl/resource/gltf/error.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/surface/blend_shape.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::resource::gltf {

struct LocalTransform {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // unit length
    glm::vec3 scale{1.0f};
};

// A node's matrix taken apart (a mirroring one always as a negative z scale
// with the matching rotation), or its translation, rotation and scale; the
// rotation divided by its length, and the identity when it has none.
LocalTransform local_transform_of(const ::gltf::Node& node);

// The base of the engine node made from `node`: its name (empty when it has
// none), its local transform and the inverse bind pose the scene import chose
// for it; every other setting at its default.
scene::base::BaseBuilder node_base(const ::gltf::Node& node, const glm::mat4& inv_bind_pose);

// The surfaces and blend shapes the scene import built from one glTF mesh.
struct MeshData {
    std::vector<scene::mesh::surface::Surface> surfaces;
    std::vector<scene::mesh::surface::BlendShape> blend_shapes;
};

// The imported mesh `node` refers to: none when it refers to no mesh, and
// `InvalidIndex` when its mesh index is past the imported meshes.
std::expected<const MeshData*, GltfLoadError> node_mesh(const ::gltf::Node& node,
                                                        std::span<const MeshData> meshes);

// A node without a mesh becomes a pivot, even with children, a camera, a
// light or a skin.
scene::node::Node import_pivot(const ::gltf::Node& node, const glm::mat4& inv_bind_pose);

// The engine node of `node`: a mesh with a copy of its mesh's surfaces
// (sharing their data and materials) and blend shapes, else a pivot;
// `InvalidIndex` when its mesh index is past the imported meshes.
std::expected<scene::node::Node, GltfLoadError> import_node(const ::gltf::Node& node,
                                                            const glm::mat4& inv_bind_pose,
                                                            std::span<const MeshData> meshes);

}  // namespace kelvane_impl::resource::gltf
