#pragma once
// Deformers of the file: a skin or blend-shape deformer gathering its
// members, a cluster (one bone's weights over a skinned geometry and the
// bone's bind transform) and a blend-shape channel (a named shape target and
// how far it is applied).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

struct FbxDeformer {
    std::vector<Handle<FbxComponent>> members;  // clusters and blend-shape channels
};

struct FbxCluster {
    std::vector<std::pair<std::int32_t, float>> weights;  // (vertex index, weight), in file order
    Handle<FbxComponent> model;                           // the bone
    glm::mat4 transform{1.0f};                            // the file's 16 values, column by column

    static TextResult<FbxCluster> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

struct FbxBlendShapeChannel {
    std::string name;
    float deform_percent = 100.0f;
    Handle<FbxComponent> geometry;

    static TextResult<FbxBlendShapeChannel> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
