#include "client/session/camera/camera_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/session/camera/chase_camera.hpp"
#include "common/panic.hpp"

namespace client::session::camera {
namespace {

std::uint32_t counted(std::uint32_t count) {
    if (count == std::numeric_limits<std::uint32_t>::max()) common::panic("attempt to add with overflow");
    return count + 1;
}

std::string shown(glm::vec3 v) {
    return fmt::format("[{:.2f}, {:.2f}, {:.2f}]", v.x, v.y, v.z);
}

}  // namespace

std::optional<const char*> view_blocked(const game::sim::collision::CollisionWorld& world, glm::vec3 car,
                                        glm::vec3 up, glm::vec3 eye, glm::quat rotation, float fov,
                                        float aspect, float near) {
    // The same pivot the clearance keeps the sight from.
    const glm::vec3 pivot = car + up * 0.6f;
    const float reach = glm::length(eye - pivot);
    if (reach > 0.0001f && cast(world, pivot, (eye - pivot) / reach, reach))
        return "the track stands between the car and the eye";
    const float t = std::tan(glm::radians(fov) * 0.5f);
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const glm::vec3 local(static_cast<float>(i) * aspect * t, static_cast<float>(j) * t, 1.0f);
            const float length = glm::length(local);
            if (cast(world, eye, rotation * (local / length), length * near))
                return "the track reaches inside the near plane";
        }
    }
    return std::nullopt;
}

void CameraCheck::judge(const game::sim::collision::CollisionWorld& world, const JudgedView& view) {
    const std::optional<const char*> drawn =
        view_blocked(world, view.car, view.up, view.eye, view.rotation, view.fov, view.aspect, view.near);
    const glm::quat unguarded_rotation = look_rotation(view.unguarded_eye, view.target, view.up, view.roll);
    const bool unguarded = view_blocked(world, view.car, view.up, view.unguarded_eye, unguarded_rotation,
                                        view.fov, view.aspect, 1.0f)
                               .has_value();
    if (frames == 0) min_near = view.near;
    frames = counted(frames);
    if (drawn) {
        blocked = counted(blocked);
        if (!failure)
            failure = fmt::format("{} with the car at {}, the eye at {} and the near plane at {:.3f} m",
                                  *drawn, shown(view.car), shown(view.eye), view.near);
    }
    if (unguarded) unguarded_blocked = counted(unguarded_blocked);
    max_lift = std::max(max_lift, view.lift);
    min_near = std::min(min_near, view.near);
}

}  // namespace client::session::camera
