#pragma once
// A material of the file: its diffuse colour and the textures connected to
// it, each under the property name its connection carries ("DiffuseColor").

#include <string>
#include <utility>
#include <vector>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

struct FbxMaterial {
    std::vector<std::pair<std::string, Handle<FbxComponent>>> textures;  // in connection order
    Color diffuse_color;

    static TextResult<FbxMaterial> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
