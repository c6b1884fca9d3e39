#pragma once
// Every FBX material of a model file becomes one engine material on the
// standard shader, with the FBX diffuse colour as "diffuseColor" and the
// textures connected to it bound by the name of the connection's property
// ("Maps|bump_map" binds as normalTexture).
//
// FBX files name textures by paths valid where the file was made, so each
// path is cut to its file name and looked for as the model's import options
// say (model/options.hpp); a texture embedded in the file is decoded from
// its bytes instead, even when a file of its name exists. A texture that is
// not found, whose format no loader takes, or whose embedded bytes do not
// decode, leaves its slot unbound with a warning naming texture and model:
// the model still loads. A path the file stores is used as it is only while
// it stays inside the working directory.

#include <filesystem>
#include <optional>
#include <string_view>

#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/resource/fbx/convert/mesh.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::resource::fbx::convert {

// The material slot a texture connected under this property name fills;
// none for a property no slot takes.
std::optional<std::string_view> texture_binding_name(std::string_view property_name);

// Where the texture of file name `file_name` (as the FBX file gives its
// full `stored` path) is taken from for the model at `model_path`; none when
// nothing is found.
kelvane_core::task::Task<std::optional<std::filesystem::path>> search_texture(
    std::filesystem::path file_name, std::filesystem::path stored, std::filesystem::path model_path,
    model::MaterialSearchOptions options, std::shared_ptr<kelvane_resource::ResourceIo> io);

// The materials of every FBX material component, or UnexpectedType when a
// material names something other than a texture as a texture.
kelvane_core::task::Task<error::FbxResult<MaterialMap>> create_materials(
    const FbxScene& fbx, kelvane_resource::ResourceManager manager, std::filesystem::path model_path,
    model::ModelImportOptions options);

}  // namespace kelvane_impl::resource::fbx::convert
