#pragma once
// The scene import of one glTF file (JSON or binary): every node of the
// document becomes an engine node in the graph it is given, under its glTF
// parent or the graph's root; meshes carry their surfaces, materials and
// bones; one animation player holds the document's animations.
//
// It runs in fixed phases: buffers, images and textures, materials, skins,
// meshes, nodes (with a copy of a joint for each further inverse bind matrix
// other skins give it), skinning, hierarchy, animations. Nodes already added
// stay in the graph when a phase fails: the caller drops the scene then.
//
// Outside files: a buffer or image that names a file is looked for beside
// the model through the resource IO, its name percent-decoded first; a name
// that is absolute or climbs out of the working directory is refused and
// nothing is opened.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gltf/accessor.hpp"
#include "gltf/document.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/resource/gltf/error.hpp"
#include "kelvane-impl/resource/gltf/node.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::resource::gltf {

using kelvane_core::task::Task;

// What one load lends its scene import.
struct ImportContext {
    std::filesystem::path path;  // the model's resource path
    model::ModelImportOptions import_options;
    std::shared_ptr<kelvane_resource::ResourceIo> io;
    kelvane_resource::ResourceManager resource_manager;
    // No image is read and no texture made.
    bool skip_images = false;
};

// One joint of one skin.
struct SkinBone {
    glm::mat4 inv_bind_pose{1.0f};
    std::uint32_t node_index = 0;
};

// The engine nodes of one glTF node: its own, and for a joint the copies that
// carry other skins' inverse bind matrices.
struct NodeFamily {
    std::vector<std::pair<std::uint32_t, scene::node::NodeHandle>> skin_nodes;  // (skin, node)
    scene::node::NodeHandle node;
};

// The working tables of one import, filled phase by phase.
struct ImportResults {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<kelvane_texture::texture_resource::TextureResource> textures;
    std::vector<kelvane_material::MaterialResource> materials;
    std::vector<std::vector<SkinBone>> skins;
    std::vector<MeshData> meshes;
    std::vector<NodeFamily> families;
};

template <class T>
using ImportResult = std::expected<T, GltfLoadError>;

// Imports the file's nodes into `graph` (which holds only its root). With a
// shader override every material draws with it.
Task<ImportResult<void>> import_from_slice(
    std::span<const std::uint8_t> bytes, scene::graph::Graph& graph, const ImportContext& context,
    std::optional<kelvane_material::shader::ShaderResource> shader_override);

// The steps, for tests and the material import.

// The folder a relative name of the model is read from: the text before its
// last component (empty for a bare file name); none for an empty path or a
// root.
std::optional<std::filesystem::path> model_folder(const std::filesystem::path& model);

// A relative URI's text with its percent escapes decoded, or none when an
// escape is broken ("%4", "%zz") or decodes to a zero byte.
std::optional<std::string> percent_decode(std::string_view text);

// The file a decoded relative name means inside `folder`: the two joined.
// None for an absolute name, or a joined path that climbs above the working
// directory.
std::optional<std::filesystem::path> resolve_relative(const std::filesystem::path& folder,
                                                      std::string_view decoded);

// The bytes of every buffer, in buffer order.
Task<ImportResult<std::vector<std::vector<std::uint8_t>>>> import_buffers(
    const ::gltf::Document& doc, std::optional<std::span<const std::uint8_t>> glb_bin,
    const ImportContext& context);

// The bones of every skin: joints paired with their inverse bind matrices,
// or every joint with the identity when the matrices cannot be read.
std::vector<std::vector<SkinBone>> import_skins(const ::gltf::Document& doc,
                                                const ::gltf::BufferSource& buffers);

// The morph target names a mesh's extras give, none when they give none;
// a JSON text that does not read ends the import.
ImportResult<std::vector<std::string>> morph_target_names(const std::optional<std::string>& extras);

}  // namespace kelvane_impl::resource::gltf
