#pragma once
// A node of the model hierarchy: its name, its transform properties as
// stored (Euler angles in degrees) and what the connections hang under it.

#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

struct FbxModel {
    std::string name;
    glm::vec3 pre_rotation{0.0f};
    glm::vec3 post_rotation{0.0f};
    glm::vec3 rotation_offset{0.0f};
    glm::vec3 rotation_pivot{0.0f};
    glm::vec3 scaling_offset{0.0f};
    glm::vec3 scaling_pivot{0.0f};
    glm::vec3 rotation{0.0f};  // degrees, "Lcl Rotation"
    glm::vec3 scale{1.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 geometric_translation{0.0f};
    glm::vec3 geometric_rotation{0.0f};  // degrees
    glm::vec3 geometric_scale{1.0f};
    // Set from the cluster the model is linked under as a bone.
    glm::mat4 inv_bind_transform{1.0f};
    std::vector<Handle<FbxComponent>> geoms;
    std::vector<Handle<FbxComponent>> materials;  // in connection order
    std::vector<Handle<FbxComponent>> animation_curve_nodes;
    std::vector<Handle<FbxComponent>> children;
    Handle<FbxComponent> light;

    static TextResult<FbxModel> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
