#include "kelvane-impl/resource/fbx/scene/material.hpp"

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxMaterial> FbxMaterial::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxMaterial out;
    auto properties = nodes.get_by_name(object, "Properties70");
    if (!properties) return std::unexpected(std::move(properties.error()));
    for (Handle<FbxNode> child : (*properties)->children) {
        const FbxNode& property = nodes.get(child);
        auto name = string_at(property, 0);
        if (!name) return std::unexpected(std::move(name.error()));
        if (*name != "DiffuseColor") continue;
        auto color = color_at(property, 4);
        if (!color) return std::unexpected(std::move(color.error()));
        out.diffuse_color = *color;
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
