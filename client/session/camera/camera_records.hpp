#pragma once
// What the game keeps of its camera between drawn frames: the view chosen,
// the chase camera's memory, the chase views a scenario checks, and the
// camera node of the game scene (made by `init`, valid for the whole run).

#include "client/session/camera/camera_check.hpp"
#include "client/session/camera/camera_mode.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace client::session::camera {

struct CameraRecords {
    CameraMode camera_mode = CameraMode::Chase;
    ChaseCamera chase_camera;  // the camera's memory between drawn frames
    CameraCheck camera_check;  // under a scenario: the chase views that looked through
    kelvane_impl::scene::node::NodeHandle camera;
};

}  // namespace client::session::camera
