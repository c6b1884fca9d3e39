#pragma once
// The camera check a scripted scenario reads: over every judged frame of the
// chase and far views, whether the drawn view looked through the track
// (between the car and the eye, or inside the near plane), and whether the
// eye would have without the track clearance. It only watches; nothing here
// moves the camera.

#include <cstdint>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace game::sim::collision {
struct CollisionWorld;
}

namespace client::session::camera {

// Why a view looks through the track, none when it does not: the track
// stands between the car (seen from 0.6 m along `up` over it) and the eye,
// or reaches inside the near plane at one of the nine points of the view
// (corners, edge middles and centre) that the near plane is chosen at.
// `fov` is vertical, in degrees; `aspect` width over height.
std::optional<const char*> view_blocked(const game::sim::collision::CollisionWorld& world, glm::vec3 car,
                                        glm::vec3 up, glm::vec3 eye, glm::quat rotation, float fov,
                                        float aspect, float near);

// One judged frame: the view drawn and the chase eye before the clearance.
struct JudgedView {
    glm::vec3 car{0.0f};  // the followed car's drawn position
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    // The view drawn: its eye and rotation, and the near plane it was
    // drawn with (m).
    glm::vec3 eye{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float near = 1.0f;
    float fov = 78.0f;  // degrees
    float aspect = 16.0f / 9.0f;
    // The same view with the eye where it stood before the clearance.
    glm::vec3 unguarded_eye{0.0f};
    glm::vec3 target{0.0f, 0.0f, 1.0f};
    float roll = 0.0f;  // degrees
    float lift = 0.0f;  // the chase camera's smoothed lift this frame (m)
};

struct CameraCheck {
    std::optional<std::string> failure;  // the first frame that looked through, described
    std::uint32_t frames = 0;
    std::uint32_t blocked = 0;            // frames whose drawn view looked through
    std::uint32_t unguarded_blocked = 0;  // frames that would have without the clearance
    float max_lift = 0.0f;                // m
    float min_near = 0.0f;                // m, the first frame's near plane onward

    // Counts one judged frame. Stops the program when a counter would pass
    // the largest u32.
    void judge(const game::sim::collision::CollisionWorld& world, const JudgedView& view);
};

}  // namespace client::session::camera
