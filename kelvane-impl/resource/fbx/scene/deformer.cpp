#include "kelvane-impl/resource/fbx/scene/deformer.hpp"

#include <fmt/format.h>

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxCluster> FbxCluster::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    FbxCluster out;
    auto transform_record = nodes.find(object, "Transform");
    if (!transform_record) return std::unexpected(std::move(transform_record.error()));
    auto transform = nodes.get_by_name(*transform_record, "a");
    if (!transform) return std::unexpected(std::move(transform.error()));
    const FbxValues values = (*transform)->values();
    if (values.size() != 16) {
        return std::unexpected(fmt::format("FBX: Wrong transform size! Expect 16, got {}", values.size()));
    }
    for (std::size_t i = 0; i < 16; ++i) {
        auto value = values[i].as_f64();
        if (!value) return std::unexpected(std::move(value.error()));
        out.transform[static_cast<int>(i / 4)][static_cast<int>(i % 4)] = static_cast<float>(*value);
    }

    auto indexes_record = nodes.find(object, "Indexes");
    if (!indexes_record) return out;
    auto indexes = nodes.get_by_name(*indexes_record, "a");
    if (!indexes) return std::unexpected(std::move(indexes.error()));
    auto weights_record = nodes.find(object, "Weights");
    if (!weights_record) return std::unexpected(std::move(weights_record.error()));
    auto weights = nodes.get_by_name(*weights_record, "a");
    if (!weights) return std::unexpected(std::move(weights.error()));
    const FbxValues index_list = (*indexes)->values();
    const FbxValues weight_list = (*weights)->values();
    if (index_list.size() != weight_list.size()) {
        return std::unexpected(std::string("invalid cluster, weights count does not match index count"));
    }
    out.weights.reserve(index_list.size());
    for (std::size_t i = 0; i < index_list.size(); ++i) {
        auto index = index_list[i].as_i32();
        if (!index) return std::unexpected(std::move(index.error()));
        auto weight = weight_list[i].as_f64();
        if (!weight) return std::unexpected(std::move(weight.error()));
        out.weights.emplace_back(*index, static_cast<float>(*weight));
    }
    return out;
}

TextResult<FbxBlendShapeChannel> FbxBlendShapeChannel::read(Handle<FbxNode> object,
                                                            const FbxNodeContainer& nodes) {
    FbxBlendShapeChannel out;
    if (auto percent = nodes.get_by_name(object, "DeformPercent")) {
        if (auto attribute = (*percent)->get_attrib(0)) {
            if (auto value = (*attribute)->as_f32()) out.deform_percent = *value;
        }
    }
    auto name = string_at(nodes.get(object), 1);
    if (!name) return std::unexpected(std::move(name.error()));
    constexpr std::string_view prefix = "SubDeformer::";
    out.name = name->starts_with(prefix) ? name->substr(prefix.size()) : *name;
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
