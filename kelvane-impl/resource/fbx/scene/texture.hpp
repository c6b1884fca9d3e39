#pragma once
// A texture of the file: the image's relative path (forward slashes), the
// embedded image copied from a video linked under it, and another texture it
// may stand for when it names no file of its own.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

struct FbxTexture {
    std::filesystem::path filename;
    std::vector<std::uint8_t> content;
    Handle<FbxComponent> source_texture;

    // Never fails: a texture without "RelativeFilename" has no file name.
    static TextResult<FbxTexture> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);

    // The file to load: this texture's own file name, else the one its
    // source texture resolves to; empty when the chain ends without one, at a
    // stale handle, at another kind of object, or where it loops.
    std::filesystem::path get_root_file_path(const Pool<FbxComponent>& components) const;
};

}  // namespace kelvane_impl::resource::fbx::scene
