#pragma once
// An FBX file as engine scene nodes. `convert` turns the object graph of a
// file into nodes of a scene: one node per FBX model (a mesh when it has
// geometry, else a light when it has one, else a pivot) with the model's
// local transform, the model hierarchy, one material per FBX material, the
// skins' bones mapped to the nodes made for them, and one animation
// ("Animation") of the models' transform curves played by an
// "AnimationPlayer" node when any model is animated.
//
// `load_to_scene` reads a whole file (binary or text) through the resource
// io, builds its object graph and converts it, logging how long each part
// took, and logs every node name seen twice: instances of a model find
// their nodes by name.
//
// A failure returns the FbxError; the nodes made until then stay in the
// scene, which the caller then discards. Two models linked as each other's
// children stay where they are (a warning says so) instead of forming a
// loop, and a surface can address at most 256 bones (its bone indices are
// bytes).

#include <cstdint>
#include <filesystem>
#include <map>

#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::resource::fbx::convert {

// The most bones one surface's byte indices can address.
inline constexpr std::size_t max_surface_bones = 256;

// Writes each vertex's weights, and its bones' positions in `bone_index`,
// into the surface's vertices. A surface without weight sets, or whose vertex
// count differs from them, is left as it is; weights on vertices that lack
// the bone attributes are refused.
error::FbxResult<void> write_bone_data(
    kelvane_impl::scene::mesh::surface::Surface& surface,
    const std::map<kelvane_impl::scene::node::NodeHandle, std::uint8_t>& bone_index);

kelvane_core::task::Task<error::FbxResult<void>> convert(const scene::FbxScene& fbx,
                                                         kelvane_resource::ResourceManager manager,
                                                         kelvane_impl::scene::Scene& target,
                                                         std::filesystem::path model_path,
                                                         model::ModelImportOptions options);

// The file is read through `io`; textures are requested from `manager`.
kelvane_core::task::Task<error::FbxResult<void>> load_to_scene(
    kelvane_impl::scene::Scene& target, std::shared_ptr<kelvane_resource::ResourceIo> io,
    kelvane_resource::ResourceManager manager, std::filesystem::path path, model::ModelImportOptions options);

// A new scene whose root is named after the file ("tree.fbx"), with the
// file loaded into it: what a model resource of an FBX file holds.
kelvane_core::task::Task<error::FbxResult<kelvane_impl::scene::Scene>> load_scene(
    std::shared_ptr<kelvane_resource::ResourceIo> io, kelvane_resource::ResourceManager manager,
    std::filesystem::path path, model::ModelImportOptions options);

}  // namespace kelvane_impl::resource::fbx::convert
