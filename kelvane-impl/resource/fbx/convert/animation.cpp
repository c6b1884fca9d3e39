#include "kelvane-impl/resource/fbx/convert/animation.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "kelvane-impl/resource/fbx/convert/mesh.hpp"

namespace kelvane_impl::resource::fbx::convert {

using kelvane_math::curve::Curve;
using kelvane_math::curve::CurveKey;
using kelvane_math::curve::CurveKeyKind;
using scene::FbxAnimationCurve;
using scene::FbxAnimationCurveNode;
using scene::FbxAnimationCurveNodeType;
namespace curve_kind = kelvane_math::curve::kind;
namespace value = kelvane_animation::value;
using kelvane_animation::container::TrackDataContainer;
using kelvane_animation::container::TrackValueKind;

namespace {

CurveKey key(float location, float value, CurveKeyKind kind) {
    return CurveKey{kelvane_core::uuid::Uuid::new_v4(), location, value, std::move(kind)};
}

// The channel a curve node names ("d|X"), or none.
std::optional<std::size_t> channel_index(std::string_view name) {
    if (name == "d|X") return 0;
    if (name == "d|Y") return 1;
    if (name == "d|Z") return 2;
    return std::nullopt;
}

// The three curves of one track from curve node `node` (or none) with the
// model's own value `fallback`; `scale` turns file values into track values.
std::vector<Curve> track_curves(const scene::FbxScene& fbx, const FbxAnimationCurveNode* node,
                                glm::vec3 fallback, float scale) {
    std::vector<Curve> curves(3);
    if (node == nullptr) {
        add_vec3_key(curves, fallback);
        return curves;
    }
    // Keys in the order they are added; a key goes before the first key
    // whose location is not smaller, so equal locations end up in the
    // reverse of that order. Sorting the reversed list stably gives the same
    // curve without a scan per key (a file may hold very many).
    std::array<std::vector<CurveKey>, 3> added;
    for (const char* name : {"d|X", "d|Y", "d|Z"}) {
        if (node->curves.contains(name)) continue;
        const std::size_t i = *channel_index(name);
        added[i].push_back(key(0.0f, fallback[static_cast<glm::length_t>(i)], curve_kind::Constant{}));
    }
    for (const auto& [name, handle] : node->curves) {
        const auto index = channel_index(name);
        if (!index) continue;
        auto component = fbx.components().try_borrow(handle);
        if (!component) continue;
        const auto* curve = (*component)->as<FbxAnimationCurve>();
        if (curve == nullptr) continue;
        if (curve->keys.empty()) {
            added[*index].push_back(
                key(0.0f, fallback[static_cast<glm::length_t>(*index)], curve_kind::Constant{}));
            continue;
        }
        for (const auto& pair : curve->keys)
            added[*index].push_back(key(pair.time, pair.value * scale, curve_kind::Linear{}));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        std::ranges::reverse(added[i]);
        curves[i] = Curve(std::move(added[i]));
    }
    return curves;
}

}  // namespace

void add_vec3_key(std::span<Curve> curves, glm::vec3 value) {
    for (glm::length_t i = 0; i < 3; ++i)
        curves[static_cast<std::size_t>(i)].add_key(key(0.0f, value[i], curve_kind::Constant{}));
}

void add_model_tracks(const scene::FbxScene& fbx, const scene::FbxModel& model,
                      kelvane_impl::scene::node::NodeHandle node,
                      kelvane_impl::scene::animation::Animation& animation) {
    if (model.animation_curve_nodes.empty()) return;
    const FbxAnimationCurveNode* translation = nullptr;
    const FbxAnimationCurveNode* rotation = nullptr;
    const FbxAnimationCurveNode* scale = nullptr;
    for (const auto handle : model.animation_curve_nodes) {
        auto component = fbx.components().try_borrow(handle);
        if (!component) continue;
        const auto* curve_node = (*component)->as<FbxAnimationCurveNode>();
        if (curve_node == nullptr) continue;
        switch (curve_node->actual_type) {
            case FbxAnimationCurveNodeType::Translation:
                translation = curve_node;
                break;
            case FbxAnimationCurveNodeType::Rotation:
                rotation = curve_node;
                break;
            case FbxAnimationCurveNodeType::Scale:
                scale = curve_node;
                break;
            case FbxAnimationCurveNodeType::Unknown:
                break;
        }
    }
    const auto add = [&](value::ValueBinding binding, TrackValueKind kind, std::vector<Curve> curves) {
        animation.add_track_with_binding(
            kelvane_animation::track::TrackBinding<kelvane_impl::scene::node::NodeHandle>(node),
            kelvane_animation::track::Track(std::move(binding), TrackDataContainer(kind, std::move(curves))));
    };
    add(value::binding::Position{}, TrackValueKind::Vector3,
        track_curves(fbx, translation, model.translation, 1.0f));
    add(value::binding::Rotation{}, TrackValueKind::UnitQuaternionEuler,
        track_curves(fbx, rotation, model.rotation * degrees_to_radians, degrees_to_radians));
    add(value::binding::Scale{}, TrackValueKind::Vector3, track_curves(fbx, scale, model.scale, 1.0f));
}

void refit_animation_length(kelvane_impl::scene::animation::Animation& animation) {
    float end = animation.time_slice().end;
    {
        const auto tracks = animation.tracks_data().data_ref();
        for (const auto& track : tracks->tracks) {
            float length = 0.0f;
            for (const Curve& curve : track.frames.curves)
                if (!curve.keys().empty()) length = std::max(length, curve.keys().back().location);
            end = std::max(end, length);
        }
    }
    animation.set_time_slice({0.0f, end});
}

}  // namespace kelvane_impl::resource::fbx::convert
