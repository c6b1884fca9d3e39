#include "kelvane-impl/resource/gltf/animation.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/resource/gltf/simplify.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_math::curve::CurveKey;
using kelvane_math::curve::CurveKeyKind;
using scene::node::NodeHandle;
using KeyList = std::vector<CurveKey>;

enum class TargetKind : std::uint8_t { Position, Rotation, Scale, Weight };

struct ImportedTarget {
    TargetKind kind = TargetKind::Position;
    NodeHandle node;
    std::uint32_t index = 0;  // the morph target, for weights

    friend bool operator==(const ImportedTarget&, const ImportedTarget&) = default;
};

// How closely the thinned keys must follow each kind of value, and the
// largest step between two kept keys: a rotation kept every eighth of a turn
// cannot take the long way round between keys.
struct Reduction {
    std::size_t components;
    float tolerance;
    float max_step;
};

Reduction reduction_of(TargetKind kind) {
    constexpr float none = std::numeric_limits<float>::infinity();
    switch (kind) {
        case TargetKind::Position:
            return {3, 0.001f, none};
        case TargetKind::Rotation:
            return {4, 0.0174532924f, 0.785398185f};
        case TargetKind::Scale:
            return {3, 0.1f, none};
        case TargetKind::Weight:
            return {1, 0.001f, none};
    }
    return {1, 0.001f, none};
}

struct ImportedTrack {
    ImportedTarget target;
    std::vector<KeyList> curves;
};

struct ImportedAnimation {
    std::vector<ImportedTrack> tracks;
    std::string name;
    float end = 0.0f;
};

CurveKey key(float location, float value, CurveKeyKind kind) {
    return CurveKey{kelvane_core::uuid::Uuid::new_v4(), location, value, std::move(kind)};
}

CurveKeyKind simple_kind(::gltf::Interpolation interpolation) {
    if (interpolation == ::gltf::Interpolation::Step) return kelvane_math::curve::kind::Constant{};
    return kelvane_math::curve::kind::Linear{};
}

// The keys of a vector value, `components` numbers per element: one element
// per time, or in-tangent, value and out-tangent per time for a cubic spline.
ImportedTrack vector_track(ImportedTarget target, std::size_t components, std::span<const float> times,
                           std::span<const float> outputs, ::gltf::Interpolation interpolation) {
    ImportedTrack track{target, std::vector<KeyList>(components)};
    const std::size_t elements = outputs.size() / components;
    const auto element = [&](std::size_t e, std::size_t c) { return outputs[e * components + c]; };
    if (interpolation == ::gltf::Interpolation::CubicSpline) {
        for (std::size_t k = 0; k < times.size() && 3 * k + 2 < elements; ++k) {
            for (std::size_t c = 0; c < components; ++c) {
                track.curves[c].push_back(
                    key(times[k], element(3 * k + 1, c),
                        kelvane_math::curve::kind::Cubic{element(3 * k, c), element(3 * k + 2, c)}));
            }
        }
        return track;
    }
    const std::size_t count = std::min(times.size(), elements);
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t c = 0; c < components; ++c)
            track.curves[c].push_back(key(times[k], element(k, c), simple_kind(interpolation)));
    }
    return track;
}

// The weights of morph target `t` of `count`: every count-th number from t
// on, in percent.
ImportedTrack weight_track(ImportedTarget target, std::size_t count, std::span<const float> times,
                           std::span<const float> outputs, ::gltf::Interpolation interpolation) {
    ImportedTrack track{target, std::vector<KeyList>(1)};
    std::vector<float> selected;
    for (std::size_t i = target.index; i < outputs.size(); i += count)
        selected.push_back(outputs[i] * 100.0f);
    if (interpolation == ::gltf::Interpolation::CubicSpline) {
        for (std::size_t k = 0; k < times.size() && 3 * k + 2 < selected.size(); ++k) {
            track.curves[0].push_back(
                key(times[k], selected[3 * k + 1],
                    kelvane_math::curve::kind::Cubic{selected[3 * k], selected[3 * k + 2]}));
        }
        return track;
    }
    for (std::size_t k = 0; k < std::min(times.size(), selected.size()); ++k)
        track.curves[0].push_back(key(times[k], selected[k], simple_kind(interpolation)));
    return track;
}

// The morph targets of the first primitive of the node's mesh.
std::size_t morph_target_count(const ::gltf::Document& doc, std::uint32_t node) {
    const auto& mesh = doc.nodes[node].mesh;
    if (!mesh || doc.meshes[*mesh].primitives.empty()) return 0;
    return doc.meshes[*mesh].primitives[0].targets.size();
}

::gltf::ElementType element_type_of(::gltf::AnimationPath path) {
    switch (path) {
        case ::gltf::AnimationPath::Translation:
        case ::gltf::AnimationPath::Scale:
            return ::gltf::ElementType::Vec3;
        case ::gltf::AnimationPath::Rotation:
            return ::gltf::ElementType::Vec4;
        case ::gltf::AnimationPath::Weights:
            return ::gltf::ElementType::Scalar;
    }
    return ::gltf::ElementType::Scalar;
}

// The tracks of one animation, or none when a channel cannot be read.
std::optional<std::vector<ImportedTrack>> import_channels(const ::gltf::Document& doc,
                                                          const ::gltf::Animation& animation,
                                                          std::span<const NodeHandle> node_handles,
                                                          const ::gltf::BufferSource& buffers) {
    std::vector<ImportedTrack> tracks;
    for (const ::gltf::AnimationChannel& channel : animation.channels) {
        if (!channel.node) continue;  // a channel that animates nothing
        if (*channel.node >= node_handles.size()) return std::nullopt;
        const NodeHandle node = node_handles[*channel.node];
        const ::gltf::AnimationSampler& sampler = animation.samplers[channel.sampler];
        std::size_t morphs = 0;
        if (channel.path == ::gltf::AnimationPath::Weights) {
            morphs = morph_target_count(doc, *channel.node);
            if (morphs == 0) continue;  // nothing for the weights to move
        }
        auto times = ::gltf::read_floats(doc, buffers, sampler.input);
        if (!times) return std::nullopt;
        if (doc.accessors[sampler.output].type != element_type_of(channel.path)) return std::nullopt;
        auto outputs = ::gltf::read_floats(doc, buffers, sampler.output);
        if (!outputs) return std::nullopt;
        switch (channel.path) {
            case ::gltf::AnimationPath::Translation:
                tracks.push_back(vector_track({TargetKind::Position, node, 0}, 3, *times, *outputs,
                                              sampler.interpolation));
                break;
            case ::gltf::AnimationPath::Scale:
                tracks.push_back(
                    vector_track({TargetKind::Scale, node, 0}, 3, *times, *outputs, sampler.interpolation));
                break;
            case ::gltf::AnimationPath::Rotation:
                tracks.push_back(vector_track({TargetKind::Rotation, node, 0}, 4, *times, *outputs,
                                              sampler.interpolation));
                break;
            case ::gltf::AnimationPath::Weights:
                for (std::uint32_t t = 0; t < morphs; ++t) {
                    tracks.push_back(weight_track({TargetKind::Weight, node, t}, morphs, *times, *outputs,
                                                  sampler.interpolation));
                }
                break;
        }
    }
    return tracks;
}

// The value the target holds now, component by component; none when the
// node is gone or has no such blend shape.
std::optional<std::vector<float>> current_value(const ImportedTarget& target,
                                                const scene::graph::Graph& graph) {
    const scene::node::Node* node = graph.try_get(target.node);
    if (node == nullptr) return std::nullopt;
    const auto& transform = node->base().local_transform();
    switch (target.kind) {
        case TargetKind::Position: {
            const glm::vec3 p = *transform.local_position();
            return std::vector<float>{p.x, p.y, p.z};
        }
        case TargetKind::Scale: {
            const glm::vec3 s = *transform.local_scale();
            return std::vector<float>{s.x, s.y, s.z};
        }
        case TargetKind::Rotation: {
            const glm::quat r = *transform.local_rotation();
            return std::vector<float>{r.x, r.y, r.z, r.w};
        }
        case TargetKind::Weight: {
            const auto* mesh = node->cast<scene::mesh::Mesh>();
            if (mesh == nullptr || mesh->blend_shapes->size() <= target.index) return std::nullopt;
            return std::vector<float>{(*mesh->blend_shapes)[target.index].weight};
        }
    }
    return std::nullopt;
}

// Whether a track holds the target's current value throughout.
bool holds_current_value(const ImportedTrack& track, const scene::graph::Graph& graph) {
    const auto current = current_value(track.target, graph);
    if (!current || current->size() != track.curves.size()) return false;
    const float tolerance = reduction_of(track.target.kind).tolerance;
    for (std::size_t c = 0; c < track.curves.size(); ++c) {
        if (track.curves[c].size() != 1) return false;
        if (!(std::abs((*current)[c] - track.curves[c][0].value) <= tolerance)) return false;
    }
    return true;
}

// Leaves out every target that no animation moves away from its node's value.
void prune_constant_targets(std::vector<ImportedAnimation>& animations, const scene::graph::Graph& graph) {
    std::vector<ImportedTarget> targets;
    for (const auto& animation : animations) {
        for (const auto& track : animation.tracks) {
            if (std::ranges::find(targets, track.target) == targets.end()) targets.push_back(track.target);
        }
    }
    for (const ImportedTarget& target : targets) {
        const bool removable = std::ranges::all_of(animations, [&](const ImportedAnimation& animation) {
            const auto first = std::ranges::find(animation.tracks, target, &ImportedTrack::target);
            return first == animation.tracks.end() || holds_current_value(*first, graph);
        });
        if (!removable) continue;
        for (auto& animation : animations) {
            std::erase_if(animation.tracks,
                          [&](const ImportedTrack& track) { return track.target == target; });
        }
    }
}

scene::animation::Animation build_animation(ImportedAnimation imported) {
    using namespace kelvane_animation;
    scene::animation::Animation animation;
    animation.set_name(kelvane_core::sstorage::ImmutableString(imported.name));
    animation.set_time_slice(kelvane_core::range::Range<float>{0.0f, imported.end});
    for (ImportedTrack& track : imported.tracks) {
        std::vector<kelvane_math::curve::Curve> curves;
        for (KeyList& keys : track.curves) curves.emplace_back(std::move(keys));
        container::TrackValueKind kind = container::TrackValueKind::Vector3;
        value::ValueBinding binding = value::binding::Position{};
        switch (track.target.kind) {
            case TargetKind::Position:
                break;
            case TargetKind::Scale:
                binding = value::binding::Scale{};
                break;
            case TargetKind::Rotation:
                kind = container::TrackValueKind::UnitQuaternion;
                binding = value::binding::Rotation{};
                break;
            case TargetKind::Weight:
                kind = container::TrackValueKind::Real;
                binding = value::binding::Property{kelvane_core::sstorage::ImmutableString(fmt::format(
                                                       "blend_shapes[{}].weight", track.target.index)),
                                                   value::ValueType::F32};
                break;
        }
        track::TrackBinding<NodeHandle> track_binding(track.target.node);
        track_binding.enabled = true;
        animation.add_track_with_binding(
            std::move(track_binding),
            track::Track(std::move(binding), container::TrackDataContainer(kind, std::move(curves))));
    }
    return animation;
}

}  // namespace

float animation_end_time(const ::gltf::Document& doc, const ::gltf::Animation& animation) {
    float end = 0.0f;
    for (const ::gltf::AnimationChannel& channel : animation.channels) {
        const auto& max = doc.accessors[animation.samplers[channel.sampler].input].max;
        if (!max) continue;
        const nlohmann::json value = nlohmann::json::parse(*max, nullptr, false);
        if (!value.is_array() || value.empty() || !value[0].is_number()) continue;
        const float channel_end = static_cast<float>(value[0].get<double>());
        // A negative end would put the slice's end before its start.
        if (channel_end > end) end = channel_end;
    }
    return end;
}

std::vector<scene::animation::Animation> import_animations(const ::gltf::Document& doc,
                                                           std::span<const NodeHandle> node_handles,
                                                           const scene::graph::Graph& graph,
                                                           const ::gltf::BufferSource& buffers) {
    std::vector<ImportedAnimation> imported;
    for (std::size_t a = 0; a < doc.animations.size(); ++a) {
        const ::gltf::Animation& animation = doc.animations[a];
        auto tracks = import_channels(doc, animation, node_handles, buffers);
        if (!tracks) {
            Log::writeln(MessageKind::Error, fmt::format("Failed to import animation: {}",
                                                         animation.named ? animation.name : "[Unnamed]"));
            continue;
        }
        for (ImportedTrack& track : *tracks) {
            const Reduction reduction = reduction_of(track.target.kind);
            for (KeyList& keys : track.curves)
                keys = simplify_keys(keys, reduction.tolerance, reduction.max_step);
        }
        imported.push_back(ImportedAnimation{
            std::move(*tracks), animation.named ? animation.name : fmt::format("Animation {}", a),
            animation_end_time(doc, animation)});
    }
    prune_constant_targets(imported, graph);
    std::vector<scene::animation::Animation> out;
    out.reserve(imported.size());
    for (ImportedAnimation& animation : imported) out.push_back(build_animation(std::move(animation)));
    return out;
}

}  // namespace kelvane_impl::resource::gltf
