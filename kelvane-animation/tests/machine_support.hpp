#pragma once
// What the state machine tests share: animations that hold one target at a
// fixed x, and reading a pose back.

#include <optional>
#include <variant>

#include "kelvane-animation/machine/machine.hpp"
#include "kelvane-animation/tests/support.hpp"

namespace kelvane_animation_tests {

using Machine = kelvane_animation::machine::Machine<TargetHandle>;
using Layer = kelvane_animation::machine::MachineLayer<TargetHandle>;
using PoseNode = kelvane_animation::machine::PoseNode<TargetHandle>;
using PoseNodePool = kelvane_animation::machine::PoseNodePool<TargetHandle>;
using PoseNodeHandle = kelvane_animation::machine::PoseNodeHandle<TargetHandle>;
using PlayAnimation = kelvane_animation::machine::PlayAnimation<TargetHandle>;
using BlendAnimations = kelvane_animation::machine::BlendAnimations<TargetHandle>;
using BlendByIndex = kelvane_animation::machine::BlendAnimationsByIndex<TargetHandle>;
using BlendSpace = kelvane_animation::machine::BlendSpace<TargetHandle>;
using State = kelvane_animation::machine::State<TargetHandle>;
using StateHandle = kelvane_animation::machine::StateHandle<TargetHandle>;
using Transition = kelvane_animation::machine::Transition<TargetHandle>;
using LogicNode = kelvane_animation::machine::LogicNode<TargetHandle>;
using Event = kelvane_animation::machine::Event<TargetHandle>;
using AnimationHandle = kelvane_animation::machine::AnimationHandle<TargetHandle>;
using kelvane_animation::machine::Parameter;
using kelvane_animation::machine::ParameterContainer;

// Holds `target` at (x, 0, 0); looped over a one-second slice.
inline TestAnimation holding_x(TargetHandle target, float x) {
    TestAnimation animation;
    animation.add_track_with_binding(
        TestBinding(target),
        kelvane_animation::track::Track(kelvane_animation::value::binding::Position{},
                                        kelvane_animation::container::TrackDataContainer(
                                            kelvane_animation::container::TrackValueKind::Vector3,
                                            {constant(x), constant(0.0f), constant(0.0f)})));
    animation.set_time_slice({0.0f, 1.0f});
    return animation;
}

// The x the pose gives `target`, or nothing when it leaves it alone.
inline std::optional<float> x_in(const TestPose& pose, TargetHandle target) {
    const auto* node = pose.poses.find(target);
    if (node == nullptr || node->values.values.empty()) return std::nullopt;
    return std::get<glm::vec3>(node->values.values[0].value).x;
}

// A pose node that plays `animation`.
inline PoseNode play(AnimationHandle animation) {
    return PoseNode::play_animation(animation);
}

}  // namespace kelvane_animation_tests
