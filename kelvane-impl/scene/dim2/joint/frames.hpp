#pragma once
// From a 2D joint node's settings to Box2D's joint, and where the joint
// sits in its two bodies.
//
// - `convert_joint_params`: a ball joint locks both translations (and may
//   limit the rotation), a prismatic joint locks Y and the rotation (and may
//   limit X), a fixed joint locks all three. No motor; the bodies still
//   touch each other.
// - `apply_motor_params`: drives the rotation of a ball joint or X of a
//   prismatic one with the force-based law; false for a fixed joint.
// - `calculate_local_frames`: each body's 2D pose (from its world
//   transform, scale and z dropped) inverted and composed with the joint's.

#include <utility>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/dim2/joint/params.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"

namespace kelvane_impl::scene::dim2::joint {

physics::ImpulseJointDesc convert_joint_params(const JointParams& params, const physics::Frame& frame1,
                                               const physics::Frame& frame2);

bool apply_motor_params(physics::ImpulseJointDesc& desc, const JointParams& params,
                        const JointMotorParams& motor);

std::pair<physics::Frame, physics::Frame> calculate_local_frames(const base::Base& joint,
                                                                 const base::Base& body1,
                                                                 const base::Base& body2);

}  // namespace kelvane_impl::scene::dim2::joint
