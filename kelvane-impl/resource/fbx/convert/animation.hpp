#pragma once
// The transform curves of an FBX model become three tracks of the one
// animation of a model file: position, rotation (Euler angles in radians,
// X then Y then Z, as the model's own rotation) and scale, bound to the
// model's node. A channel the file does not animate holds the model's own
// value as a constant key at 0, so a track always poses all three axes.

#include <span>

#include <glm/vec3.hpp>

#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-math/curve/curve.hpp"

namespace kelvane_impl::resource::fbx::convert {

// A constant key at 0 on each of the first three curves: x, y and z.
void add_vec3_key(std::span<kelvane_math::curve::Curve> curves, glm::vec3 value);

// The model's three tracks, added to the animation; nothing for a model
// without animation curve nodes.
void add_model_tracks(const scene::FbxScene& fbx, const scene::FbxModel& model,
                      kelvane_impl::scene::node::NodeHandle node,
                      kelvane_impl::scene::animation::Animation& animation);

// The animation's time slice from 0 to the end of its longest track.
void refit_animation_length(kelvane_impl::scene::animation::Animation& animation);

}  // namespace kelvane_impl::resource::fbx::convert
