#pragma once
// From a 3D joint node's settings to the engine's joint, and where the
// joint sits in its two bodies.
//
// - `convert_joint_params`: the description of a joint of `params`' kind
//   between the two frames: linear X, Y, Z locked for a ball joint (7), all
//   six for a fixed one (63), all but linear X for a prismatic one (62), all
//   but angular X for a revolute one (55); an enabled limit limits its axis
//   to the range as it is. Every other limit pair stays ±3.4028235e38, no
//   axis is driven and the bodies still touch each other.
// - `apply_motor_params`: drives angular X, Y and Z of a ball joint (56)
//   with the same motor, linear X of a prismatic and angular X of a
//   revolute one, with the force-based law; false for a fixed joint, which
//   then stays as it was.
// - `calculate_local_frames`: the joint node's world frame expressed in
//   each body's world frame (rotation, then the offset turned into the
//   body's orientation). Scale is dropped: the frames are rigid, and an
//   offset is never divided by a body's scale.

#include <utility>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/joint/params.hpp"

namespace kelvane_impl::scene::graph::physics {

ImpulseJointDesc convert_joint_params(joint::JointParams params, const Frame& frame1, const Frame& frame2);

bool apply_motor_params(ImpulseJointDesc& desc, const joint::JointParams& params,
                        const joint::JointMotorParams& motor);

// A node's world transform as a rigid frame.
Frame frame_of(const glm::mat4& global_transform);

std::pair<Frame, Frame> calculate_local_frames(const base::Base& joint, const base::Base& body1,
                                               const base::Base& body2);

}  // namespace kelvane_impl::scene::graph::physics
