#pragma once
// A light of the file: its FBX type (0 point, 1 directional, 2 spot; up to
// 4 stored), colour, radius and cone angles in radians.

#include <cstdint>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxLight {
    std::uint8_t light_type = 0;
    Color color;
    float radius = 10.0f;                          // "DecayStart"
    float hotspot_cone_angle = 1.5707964f;         // radians
    float falloff_cone_angle_delta = 0.08726646f;  // radians, outer cone minus hot spot

    static TextResult<FbxLight> read(Handle<FbxNode> object, const FbxNodeContainer& nodes);
};

}  // namespace kelvane_impl::resource::fbx::scene
