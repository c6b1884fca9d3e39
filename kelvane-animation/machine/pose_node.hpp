#pragma once
// Pose nodes: the pose graph of one layer of a blending state machine. A node
// either shows the current pose of one animation of the player, or blends the
// poses of other nodes of the same layer: by weights (constants or `Weight`
// parameters), by an `Index` parameter with a timed cross-fade when the index
// changes, or by a `SamplingPoint` parameter inside a 2D blend space of
// points and triangles.
//
// Every node keeps its output pose between updates and rewrites it in place,
// so evaluating a pose graph allocates nothing once the poses hold their
// entries. Results are not shared within an update: a node reached along two
// paths is evaluated twice. Of a list of weighted sources, the first is
// always taken and the later ones of weight exactly 0 are skipped without
// evaluating them.
//
// A graph read from a file may be broken. A source handle that names no node
// of the layer is passed over; a node reached again while it is being
// evaluated (a cycle) gives an empty pose, logged once per node; a graph
// nested deeper than `max_pose_graph_depth` gives empty poses below that
// depth instead of running out of stack; a triangle naming a point past the
// list is not used.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "kelvane-animation/animation_container.hpp"
#include "kelvane-animation/machine/handle_set.hpp"
#include "kelvane-animation/machine/parameter.hpp"
#include "kelvane-animation/pose/pose.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/glm_kinds.hpp"
#include "kelvane-core/visitor/pool.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_animation::machine {

template <class H>
struct State;
template <class H>
struct PoseNode;

template <class H>
using PoseNodeHandle = kelvane_core::pool::Handle<PoseNode<H>>;
template <class H>
using PoseNodePool = kelvane_core::pool::Pool<PoseNode<H>>;
template <class H>
using StateHandle = kelvane_core::pool::Handle<State<H>>;
template <class H>
using AnimationHandle = kelvane_core::pool::Handle<Animation<H>>;
template <class H>
using AnimationSet = HandleSet<Animation<H>>;

inline constexpr std::size_t max_pose_graph_depth = 256;

namespace kv = kelvane_core::visitor;

// Where a node sits on the editor's canvas and the state it belongs to;
// evaluation reads neither.
template <class H>
struct BasePoseNode {
    glm::vec2 position{0.0f};
    StateHandle<H> parent_state;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(position, "Position", visitor); !r) return r;
        return kv::visit(parent_state, "ParentState", visitor);
    }
    friend bool operator==(const BasePoseNode&, const BasePoseNode&) = default;
};

template <class H>
struct BlendPose {
    PoseWeight weight;
    PoseNodeHandle<H> pose_source;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = weight.visit("Weight", visitor); !r) return r;
        return kv::visit(pose_source, "PoseSource", visitor);
    }
    friend bool operator==(const BlendPose&, const BlendPose&) = default;
};

template <class H>
struct IndexedBlendInput {
    float blend_time = 0.0f;  // s, to blend into this input
    PoseNodeHandle<H> pose_source;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(blend_time, "BlendTime", visitor); !r) return r;
        return kv::visit(pose_source, "PoseSource", visitor);
    }
    friend bool operator==(const IndexedBlendInput&, const IndexedBlendInput&) = default;
};

template <class H>
struct BlendSpacePoint {
    glm::vec2 position{0.0f};
    PoseNodeHandle<H> pose_source;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(position, "Position", visitor); !r) return r;
        return kv::visit(pose_source, "PoseSource", visitor);
    }
    friend bool operator==(const BlendSpacePoint&, const BlendSpacePoint&) = default;
};

// Three (index into the points, weight) pairs.
using BlendSpaceWeights = std::array<std::pair<std::uint32_t, float>, 3>;

// The cases. The cached poses and the by-index blend state change during
// evaluation, which sees the node read-only (its sources live in the same
// pool); they are neither stored nor compared.

template <class H>
struct PlayAnimation {
    BasePoseNode<H> base;
    AnimationHandle<H> animation;
    mutable pose::AnimationPose<H> output_pose;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = base.visit("Base", visitor); !r) return r;
        return kv::visit(animation, "Animation", visitor);
    }
    friend bool operator==(const PlayAnimation& a, const PlayAnimation& b) {
        return a.base == b.base && a.animation == b.animation;
    }
};

template <class H>
struct BlendAnimations {
    BasePoseNode<H> base;
    std::vector<BlendPose<H>> pose_sources;
    mutable pose::AnimationPose<H> output_pose;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = base.visit("Base", visitor); !r) return r;
        return kv::visit(pose_sources, "PoseSources", visitor);
    }
    friend bool operator==(const BlendAnimations& a, const BlendAnimations& b) {
        return a.base == b.base && a.pose_sources == b.pose_sources;
    }
};

template <class H>
struct BlendAnimationsByIndex {
    BasePoseNode<H> base;
    std::string index_parameter;
    std::vector<IndexedBlendInput<H>> inputs;
    mutable std::optional<std::uint32_t> prev_index;
    mutable float blend_time = 0.0f;  // s into the running cross-fade
    mutable pose::AnimationPose<H> output_pose;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = base.visit("Base", visitor); !r) return r;
        if (auto r = kv::visit(index_parameter, "IndexParameter", visitor); !r) return r;
        if (auto r = kv::visit(inputs, "Inputs", visitor); !r) return r;
        if (auto r = kv::visit(prev_index, "PrevIndex", visitor); !r) return r;
        return kv::visit(blend_time, "BlendTime", visitor);
    }
    friend bool operator==(const BlendAnimationsByIndex& a, const BlendAnimationsByIndex& b) {
        return a.base == b.base && a.index_parameter == b.index_parameter && a.inputs == b.inputs &&
               a.prev_index == b.prev_index && a.blend_time == b.blend_time;
    }
};

template <class H>
struct BlendSpace {
    BasePoseNode<H> base;
    std::vector<BlendSpacePoint<H>> points;
    std::vector<kelvane_math::TriangleDefinition> triangles;
    std::string x_axis_name = "X";
    std::string y_axis_name = "Y";
    glm::vec2 min_values{0.0f, 0.0f};
    glm::vec2 max_values{1.0f, 1.0f};
    glm::vec2 snap_step{0.1f, 0.1f};
    std::string sampling_parameter;
    mutable pose::AnimationPose<H> pose;

    // The points to blend for the sampling point `p`, with their weights:
    // inside a triangle by its barycentric weights, outside every triangle
    // along the nearest edge `p` projects onto; nothing when no point or
    // edge serves.
    std::optional<BlendSpaceWeights> fetch_weights(glm::vec2 p) const;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = base.visit("Base", visitor); !r) return r;
        if (auto r = kv::visit(points, "Points", visitor); !r) return r;
        if (auto r = kv::visit(triangles, "Triangles", visitor); !r) return r;
        if (auto r = kv::visit(x_axis_name, "XAxisName", visitor); !r) return r;
        if (auto r = kv::visit(y_axis_name, "YAxisName", visitor); !r) return r;
        if (auto r = kv::visit(min_values, "MinValues", visitor); !r) return r;
        if (auto r = kv::visit(max_values, "MaxValues", visitor); !r) return r;
        if (auto r = kv::visit(snap_step, "SnapStep", visitor); !r) return r;
        return kv::visit(sampling_parameter, "SamplingParameter", visitor);
    }
    friend bool operator==(const BlendSpace& a, const BlendSpace& b) {
        return a.base == b.base && a.points == b.points && a.triangles == b.triangles &&
               a.x_axis_name == b.x_axis_name && a.y_axis_name == b.y_axis_name &&
               a.min_values == b.min_values && a.max_values == b.max_values && a.snap_step == b.snap_step &&
               a.sampling_parameter == b.sampling_parameter;
    }
};

template <class H>
std::optional<BlendSpaceWeights> BlendSpace<H>::fetch_weights(glm::vec2 p) const {
    const std::size_t n = points.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return BlendSpaceWeights{{{0, 1.0f}, {0, 0.0f}, {0, 0.0f}}};
    const auto position = [this](std::uint32_t i) { return points[i].position; };
    const auto usable = [n](const kelvane_math::TriangleDefinition& t) {
        return t[0] < n && t[1] < n && t[2] < n;
    };
    if (n == 2) {
        const glm::vec2 a = position(0);
        const glm::vec2 b = position(1);
        const glm::vec2 ab = b - a;
        const float t = glm::dot(ab, p - a) / glm::dot(ab, ab);
        if (0.0f <= t && t <= 1.0f) return BlendSpaceWeights{{{0, 1.0f - t}, {1, t}, {0, 0.0f}}};
    }
    for (const kelvane_math::TriangleDefinition& triangle : triangles) {
        if (!usable(triangle)) continue;
        const glm::vec2 a = position(triangle[0]);
        const glm::vec2 ac = position(triangle[2]) - a;
        const glm::vec2 ab = position(triangle[1]) - a;
        const glm::vec2 ap = p - a;
        const float cc = glm::dot(ac, ac);
        const float cb = glm::dot(ac, ab);
        const float bb = glm::dot(ab, ab);
        const float pc = glm::dot(ap, ac);
        const float pb = glm::dot(ap, ab);
        const float inv = 1.0f / (cc * bb - cb * cb);
        const float wc = inv * (bb * pc - cb * pb);
        const float wb = inv * (cc * pb - cb * pc);
        const float wa = 1.0f - wb - wc;
        if (!(wb < 0.0f || wa < 0.0f || wa + wb >= 1.0f)) {
            return BlendSpaceWeights{{{triangle[0], wa}, {triangle[1], wb}, {triangle[2], wc}}};
        }
    }
    std::optional<BlendSpaceWeights> nearest;
    float best = std::numeric_limits<float>::max();
    for (const kelvane_math::TriangleDefinition& triangle : triangles) {
        if (!usable(triangle)) continue;
        const std::array<std::pair<std::uint32_t, std::uint32_t>, 3> edges{
            {{triangle[0], triangle[1]}, {triangle[1], triangle[2]}, {triangle[2], triangle[0]}}};
        for (const auto& [s, e] : edges) {
            const glm::vec2 from = position(s);
            const glm::vec2 along = position(e) - from;
            const float t = glm::dot(along, p - from) / glm::dot(along, along);
            if (!(0.0f <= t && t <= 1.0f)) continue;
            const float distance = glm::length(p - (from + along * t));
            if (distance < best) {
                best = distance;
                nearest = BlendSpaceWeights{{{s, 1.0f - t}, {e, t}, {e, 0.0f}}};
            }
        }
    }
    return nearest;
}

// Stored ids: PlayAnimation 0, BlendAnimations 1, BlendAnimationsByIndex 2,
// BlendSpace 3.
template <class H>
struct PoseNode
    : std::variant<PlayAnimation<H>, BlendAnimations<H>, BlendAnimationsByIndex<H>, BlendSpace<H>> {
    using Variant =
        std::variant<PlayAnimation<H>, BlendAnimations<H>, BlendAnimationsByIndex<H>, BlendSpace<H>>;
    using Variant::Variant;
    using Pool = PoseNodePool<H>;
    using Animations = AnimationContainer<H>;
    using Pose = pose::AnimationPose<H>;

    PoseNode() = default;
    PoseNode(const PoseNode& other) : Variant(other) {}
    PoseNode(PoseNode&& other) noexcept : Variant(std::move(other)) {}
    PoseNode& operator=(const PoseNode& other) {
        Variant::operator=(other);
        return *this;
    }
    PoseNode& operator=(PoseNode&& other) noexcept {
        Variant::operator=(std::move(other));
        return *this;
    }

    static PoseNode play_animation(AnimationHandle<H> animation) {
        PlayAnimation<H> node;
        node.animation = animation;
        return node;
    }

    const BasePoseNode<H>& base() const {
        return std::visit([](const auto& node) -> const BasePoseNode<H>& { return node.base; }, *this);
    }

    // The pose the last evaluation left.
    const Pose& output_pose() const {
        return std::visit(
            [](const auto& node) -> const Pose& {
                if constexpr (requires { node.output_pose; }) {
                    return node.output_pose;
                } else {
                    return node.pose;
                }
            },
            *this);
    }

    // Refreshes the node's output pose from the animations' current poses
    // and the parameters, evaluating its sources on the way, and gives it.
    // Animations are only read; `dt` moves the by-index cross-fades.
    const Pose& eval_pose(const Pool& nodes, const ParameterContainer& params, const Animations& animations,
                          float dt) const {
        return eval_at(nodes, params, animations, dt, 0);
    }

    // Every animation the node's graph can play.
    void collect_animations(const Pool& nodes, AnimationSet<H>& out) const {
        collect_at(nodes, nullptr, out, 0);
    }
    // Every animation the next evaluation of the node will read.
    void collect_evaluated_animations(const Pool& nodes, const ParameterContainer& params,
                                      AnimationSet<H>& out) const {
        collect_at(nodes, &params, out, 0);
    }

    // Region: "Id", then region "0" with the case's fields; an id past the
    // last case fails with "Unknown ID for type `PoseNode`: `4`".
    VisitResult visit(std::string_view name, Visitor& visitor) {
        return kv::visit_variant(static_cast<Variant&>(*this), "PoseNode", name, visitor);
    }

    friend bool operator==(const PoseNode& a, const PoseNode& b) {
        return static_cast<const Variant&>(a) == static_cast<const Variant&>(b);
    }

private:
    static const Pose& empty_pose() {
        static const Pose empty;
        return empty;
    }

    // The refreshed pose of the node `source` names, an empty pose for a node
    // met again on its own path, or null when no node is there.
    static const Pose* source_pose(PoseNodeHandle<H> source, const Pool& nodes,
                                   const ParameterContainer& params, const Animations& animations, float dt,
                                   std::size_t depth) {
        auto node = nodes.try_borrow(source);
        if (!node) return nullptr;
        if ((*node)->busy_) {
            if (!(*node)->cycle_reported_) {
                (*node)->cycle_reported_ = true;
                kelvane_core::log::Log::writeln(
                    kelvane_core::log::MessageKind::Error,
                    fmt::format("Pose node {} is part of a cycle", source.to_string()));
            }
            return &empty_pose();
        }
        return &(*node)->eval_at(nodes, params, animations, dt, depth);
    }

    // The first entry always, later ones unless their weight is exactly 0.
    static bool taken(std::size_t i, float weight) { return i == 0 || weight != 0.0f; }

    const Pose& eval_at(const Pool& nodes, const ParameterContainer& params, const Animations& animations,
                        float dt, std::size_t depth) const {
        if (depth >= max_pose_graph_depth) return empty_pose();
        busy_ = true;
        const Pose& result = std::visit(
            [&](const auto& node) -> const Pose& {
                return eval_case(node, nodes, params, animations, dt, depth + 1);
            },
            static_cast<const Variant&>(*this));
        busy_ = false;
        return result;
    }

    static const Pose& eval_case(const PlayAnimation<H>& node, const Pool&, const ParameterContainer&,
                                 const Animations& animations, float, std::size_t) {
        // A stale animation leaves the pose made last.
        if (const Animation<H>* animation = animations.try_get(node.animation)) {
            animation->pose().clone_into(node.output_pose);
            node.output_pose.root_motion = animation->root_motion();
        }
        return node.output_pose;
    }

    static const Pose& eval_case(const BlendAnimations<H>& node, const Pool& nodes,
                                 const ParameterContainer& params, const Animations& animations, float dt,
                                 std::size_t depth) {
        node.output_pose.reset();
        for (std::size_t i = 0; i < node.pose_sources.size(); ++i) {
            const BlendPose<H>& entry = node.pose_sources[i];
            const float weight = entry.weight.resolve(params);
            if (!taken(i, weight)) continue;
            if (const Pose* pose = source_pose(entry.pose_source, nodes, params, animations, dt, depth)) {
                node.output_pose.blend_with(*pose, weight);
            }
        }
        return node.output_pose;
    }

    static const Pose& eval_case(const BlendAnimationsByIndex<H>& node, const Pool& nodes,
                                 const ParameterContainer& params, const Animations& animations, float dt,
                                 std::size_t depth) {
        node.output_pose.reset();
        const Parameter* parameter = params.get(node.index_parameter);
        const std::optional<std::uint32_t> index = parameter ? parameter->as_index() : std::nullopt;
        if (!index) return node.output_pose;
        const std::uint32_t current = *index;
        const std::size_t count = node.inputs.size();
        const auto blend_in = [&](std::uint32_t input, float weight) {
            const Pose* pose =
                source_pose(node.inputs[input].pose_source, nodes, params, animations, dt, depth);
            if (pose != nullptr) node.output_pose.blend_with(*pose, weight);
        };
        if (node.prev_index && *node.prev_index != current && *node.prev_index < count && current < count) {
            const std::uint32_t previous = *node.prev_index;
            const float target = node.inputs[current].blend_time;  // s
            // fmin: a side that is not a number yields the other.
            node.blend_time = std::fmin(node.blend_time + dt, target);
            // A cross-fade of no length (or none at all) switches at once.
            const float k = target > 0.0f ? node.blend_time / target : 1.0f;
            blend_in(previous, 1.0f - k);
            blend_in(current, k);
            if (k >= 1.0f) {
                node.prev_index = current;
                node.blend_time = 0.0f;
            }
            return node.output_pose;
        }
        if (!node.prev_index) node.prev_index = current;
        node.blend_time = 0.0f;
        if (current < count) {
            const Pose* pose =
                source_pose(node.inputs[current].pose_source, nodes, params, animations, dt, depth);
            if (pose != nullptr) pose->clone_into(node.output_pose);
        }
        return node.output_pose;
    }

    static const Pose& eval_case(const BlendSpace<H>& node, const Pool& nodes,
                                 const ParameterContainer& params, const Animations& animations, float dt,
                                 std::size_t depth) {
        node.pose.reset();
        const std::optional<BlendSpaceWeights> weights = blend_space_weights(node, params);
        if (!weights) return node.pose;
        for (std::size_t i = 0; i < weights->size(); ++i) {
            const auto [point, weight] = (*weights)[i];
            if (!taken(i, weight)) continue;
            const Pose* pose =
                source_pose(node.points[point].pose_source, nodes, params, animations, dt, depth);
            if (pose != nullptr) node.pose.blend_with(*pose, weight);
        }
        return node.pose;
    }

    static std::optional<BlendSpaceWeights> blend_space_weights(const BlendSpace<H>& node,
                                                                const ParameterContainer& params) {
        const Parameter* parameter = params.get(node.sampling_parameter);
        if (parameter == nullptr) return std::nullopt;
        const std::optional<glm::vec2> point = parameter->as_sampling_point();
        if (!point) return std::nullopt;
        return node.fetch_weights(*point);
    }

    // Gathering: with `params`, only the sources the next evaluation reads;
    // without, every source.
    void collect_at(const Pool& nodes, const ParameterContainer* params, AnimationSet<H>& out,
                    std::size_t depth) const {
        if (busy_ || depth >= max_pose_graph_depth) return;
        busy_ = true;
        const auto into = [&](PoseNodeHandle<H> source) {
            if (auto node = nodes.try_borrow(source)) (*node)->collect_at(nodes, params, out, depth + 1);
        };
        if (const auto* play = std::get_if<PlayAnimation<H>>(this)) {
            out.insert(play->animation);
        } else if (const auto* blend = std::get_if<BlendAnimations<H>>(this)) {
            for (std::size_t i = 0; i < blend->pose_sources.size(); ++i) {
                const BlendPose<H>& entry = blend->pose_sources[i];
                if (params == nullptr || taken(i, entry.weight.resolve(*params))) into(entry.pose_source);
            }
        } else if (const auto* by_index = std::get_if<BlendAnimationsByIndex<H>>(this)) {
            for (const IndexedBlendInput<H>& input : by_index->inputs) into(input.pose_source);
        } else if (const auto* space = std::get_if<BlendSpace<H>>(this)) {
            if (params == nullptr) {
                for (const BlendSpacePoint<H>& point : space->points) into(point.pose_source);
            } else if (const auto weights = blend_space_weights(*space, *params)) {
                for (std::size_t i = 0; i < weights->size(); ++i) {
                    if (taken(i, (*weights)[i].second)) into(space->points[(*weights)[i].first].pose_source);
                }
            }
        }
        busy_ = false;
    }

    // Set while the node is being evaluated or gathered from.
    mutable bool busy_ = false;
    mutable bool cycle_reported_ = false;
};

template <class H>
std::string debug_text(const PoseNode<H>& node) {
    static constexpr std::array<std::string_view, 4> names{"PlayAnimation", "BlendAnimations",
                                                           "BlendAnimationsByIndex", "BlendSpace"};
    const BasePoseNode<H>& base = node.base();
    return fmt::format(
        "{}(base: BasePoseNode {{ position: [{}, {}], parent_state: {} }}, output_pose: {} node poses)",
        names[node.index()], base.position.x, base.position.y, base.parent_state.debug(),
        node.output_pose().poses.size());
}

}  // namespace kelvane_animation::machine
