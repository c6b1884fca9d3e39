#include "kelvane-impl/resource/fbx/scene/texture.hpp"

#include <algorithm>
#include <unordered_set>

#include "kelvane-impl/resource/fbx/scene/scene.hpp"

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxTexture> FbxTexture::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxTexture out;
    auto relative = nodes.get_by_name(object, "RelativeFilename");
    if (!relative) return out;
    auto name = string_at(**relative, 0);
    if (!name) return out;
    std::replace(name->begin(), name->end(), '\\', '/');
    out.filename = *name;
    return out;
}

std::filesystem::path FbxTexture::get_root_file_path(const Pool<FbxComponent>& components) const {
    const FbxTexture* texture = this;
    std::unordered_set<std::uint32_t> visited;
    while (texture->filename.empty()) {
        const Handle<FbxComponent> next = texture->source_texture;
        if (next.is_none() || !visited.insert(next.index).second) return {};
        auto component = components.try_borrow(next);
        if (!component) return {};
        texture = std::get_if<FbxTexture>(&(*component)->value);
        if (!texture) return {};
    }
    return texture->filename;
}

}  // namespace kelvane_impl::resource::fbx::scene
