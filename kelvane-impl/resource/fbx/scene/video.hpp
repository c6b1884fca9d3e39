#pragma once
// A file embedded in the FBX file (a texture's image): raw bytes in binary
// files, base64 text in text files (the values after an empty first one,
// each piece that ends in padding decoded on its own).

#include <cstdint>
#include <vector>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxVideo {
    std::vector<std::uint8_t> content;

    // Content that is not strict base64 is left empty with a warning: the
    // texture it belongs to is lost, not the model.
    static TextResult<FbxVideo> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
