#include "client/session/camera/near_plane.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace client::session::camera {

float near_plane(const game::sim::collision::CollisionWorld* world, const CameraShot& shot, CameraMode mode,
                 float taken, float share, float aspect) {
    const float start = mode == CameraMode::Hood ? 0.25f : 1.0f;
    float n = start;
    if (taken == 0.0f && world) {
        const float t = std::tan(glm::radians(shot.fov) * 0.5f);
        const glm::quat rotation = look_rotation(shot.eye, shot.target, shot.up, shot.roll);
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                const glm::vec3 local(static_cast<float>(i) * aspect * t, static_cast<float>(j) * t, 1.0f);
                const float length = glm::length(local);
                if (const auto hit = cast(*world, shot.eye, rotation * (local / length), start * length))
                    n = std::min(n, hit->distance / length * 0.9f);
            }
        }
        n = std::max(n, 0.05f);
    }
    return n + 0.02f * share * glm::length(shot.eye - shot.target);
}

}  // namespace client::session::camera
