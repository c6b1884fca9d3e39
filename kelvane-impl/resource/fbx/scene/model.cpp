#include "kelvane-impl/resource/fbx/scene/model.hpp"

#include <string_view>
#include <utility>

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxModel> FbxModel::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxModel out;
    const FbxNode& record = nodes.get(object);
    if (record.attributes.size() < 2) {
        out.name = "Unnamed";
    } else {
        auto name = string_at(record, 1);
        if (!name) return std::unexpected(std::move(name.error()));
        // Text files keep the class prefix that binary files cut at a zero.
        constexpr std::string_view prefix = "Model::";
        out.name = name->starts_with(prefix) ? name->substr(prefix.size()) : *name;
    }

    const std::pair<std::string_view, glm::vec3 FbxModel::*> vector_properties[] = {
        {"PreRotation", &FbxModel::pre_rotation},
        {"PostRotation", &FbxModel::post_rotation},
        {"RotationOffset", &FbxModel::rotation_offset},
        {"RotationPivot", &FbxModel::rotation_pivot},
        {"ScalingOffset", &FbxModel::scaling_offset},
        {"ScalingPivot", &FbxModel::scaling_pivot},
        {"Lcl Rotation", &FbxModel::rotation},
        {"Lcl Scaling", &FbxModel::scale},
        {"Lcl Translation", &FbxModel::translation},
        {"GeometricTranslation", &FbxModel::geometric_translation},
        {"GeometricRotation", &FbxModel::geometric_rotation},
        {"GeometricScaling", &FbxModel::geometric_scale},
    };
    auto properties = nodes.find(object, "Properties70");
    if (!properties) return std::unexpected(std::move(properties.error()));
    for (Handle<FbxNode> child : nodes.get(*properties).children) {
        const FbxNode& property = nodes.get(child);
        auto name = string_at(property, 0);
        if (!name) return std::unexpected(std::move(name.error()));
        for (const auto& [property_name, field] : vector_properties) {
            if (*name != property_name) continue;
            auto value = property.get_vec3_at(4);
            if (!value) return std::unexpected(std::move(value.error()));
            out.*field = *value;
        }
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
