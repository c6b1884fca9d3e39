#pragma once
// The scene's depth of field for the view drawn: only a view taken over
// from the car (the aerial view, the free camera, the blend back) softens
// the distance, and never nearer than 550 m or the point looked at.

#include "client/session/camera/chase_camera.hpp"

namespace client::session::camera {

struct DepthOfField {
    float start = 550.0f;   // m, where the softening begins
    float strength = 0.0f;  // 0..1
};

// max(1.1 × |target − eye|, 550) m, and half the share `taken` of the frame
// that is not the car's own view, within 0..1.
DepthOfField depth_of_field(const CameraShot& view, float taken);

}  // namespace client::session::camera
