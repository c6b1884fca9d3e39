#pragma once
// Animation objects of the file: a curve of (time, value) keys, and a curve
// node that gathers the curves animating one transform property of a model
// (translation, rotation or scale), each under its connection's property
// name ("d|X").

#include <string>
#include <unordered_map>
#include <vector>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

// The length of one FBX time unit: 1/46186158000 s.
inline constexpr double fbx_time_unit_seconds = 2.165150866196751e-11;

struct FbxTimeValuePair {
    float time = 0.0f;  // s
    float value = 0.0f;
    friend bool operator==(const FbxTimeValuePair&, const FbxTimeValuePair&) = default;
};

struct FbxAnimationCurve {
    std::vector<FbxTimeValuePair> keys;  // in file order

    static TextResult<FbxAnimationCurve> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

enum class FbxAnimationCurveNodeType { Unknown, Translation, Rotation, Scale };

struct FbxAnimationCurveNode {
    FbxAnimationCurveNodeType actual_type = FbxAnimationCurveNodeType::Unknown;
    std::unordered_map<std::string, Handle<FbxComponent>> curves;

    static TextResult<FbxAnimationCurveNode> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
