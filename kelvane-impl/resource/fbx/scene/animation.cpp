#include "kelvane-impl/resource/fbx/scene/animation.hpp"

namespace kelvane_impl::resource::fbx::scene {

TextResult<FbxAnimationCurve> FbxAnimationCurve::read(Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    auto times = array_of(nodes, object, "KeyTime");
    if (!times) return std::unexpected(std::move(times.error()));
    auto values = array_of(nodes, object, "KeyValueFloat");
    if (!values) return std::unexpected(std::move(values.error()));
    const FbxValues time_list = (*times)->values();
    const FbxValues value_list = (*values)->values();
    if (time_list.size() != value_list.size()) {
        return std::unexpected(std::string("FBX: Animation curve contains wrong key data!"));
    }
    FbxAnimationCurve out;
    out.keys.reserve(time_list.size());
    for (std::size_t i = 0; i < time_list.size(); ++i) {
        auto ticks = time_list[i].as_i64();
        if (!ticks) return std::unexpected(std::move(ticks.error()));
        auto value = value_list[i].as_f32();
        if (!value) return std::unexpected(std::move(value.error()));
        const double seconds = static_cast<double>(*ticks) * fbx_time_unit_seconds;
        out.keys.push_back({static_cast<float>(seconds), *value});
    }
    return out;
}

TextResult<FbxAnimationCurveNode> FbxAnimationCurveNode::read(Handle<FbxNode> object,
                                                              const FbxNodeContainer& nodes) {
    auto name = string_at(nodes.get(object), 1);
    if (!name) return std::unexpected(std::move(name.error()));
    FbxAnimationCurveNode out;
    if (*name == "T" || *name == "AnimCurveNode::T") {
        out.actual_type = FbxAnimationCurveNodeType::Translation;
    } else if (*name == "R" || *name == "AnimCurveNode::R") {
        out.actual_type = FbxAnimationCurveNodeType::Rotation;
    } else if (*name == "S" || *name == "AnimCurveNode::S") {
        out.actual_type = FbxAnimationCurveNodeType::Scale;
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
