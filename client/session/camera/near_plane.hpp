#pragma once
// The near plane a view is drawn with: as far out as the depth buffer likes,
// brought in wherever the track reaches inside it, so that no wall or floor
// beside the eye is cut open on screen.

#include "client/session/camera/chase_camera.hpp"

namespace client::session::camera {

// 1 m (a quarter from the bonnet), lowered to 0.9 of the nearest hit of the
// track at the corners, edge middles and centre of the view, never below
// 5 cm; none of that while another view is blended in (`taken` > 0) or
// without a track. A taken-over view `share` of the screen pushes it out
// by 0.02 × share × the distance to the point looked at. `aspect` is width
// over height.
float near_plane(const game::sim::collision::CollisionWorld* world, const CameraShot& shot, CameraMode mode,
                 float taken, float share, float aspect);

}  // namespace client::session::camera
