#pragma once
// The chase camera: the camera's memory between frames and the chase and far
// views built from the followed car. All of it is 32-bit float arithmetic in
// the world frame (+Y up, a car's +Z its nose, +X its right, +Y its roof);
// nothing here feeds the simulation.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/session/camera/camera_mode.hpp"

namespace game::sim::collision {
struct CollisionWorld;
}

namespace client::session::camera {

// The car the camera follows, as drawn this frame.
struct Focus {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
};

// What a view gives for one frame: eye, the point looked at, the vertical
// field of view (degrees), up and the roll about the view axis (degrees).
struct CameraShot {
    glm::vec3 eye{0.0f};
    glm::vec3 target{0.0f, 0.0f, 1.0f};
    float fov = 78.0f;
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float roll = 0.0f;
};

// Per frame, besides the focus: the identity of the session's main run (a
// new one starts the camera afresh), how many of its wheels touch ground
// with their contact normal along the car's roof, the frame step (s) and the
// player's field of view (degrees).
struct FrameInput {
    std::uint32_t run_key = 0;
    std::uint32_t aligned_wheels = 4;
    float dt = 1.0f / 60.0f;
    float fov_degrees = 78.0f;
    // The roughness of the ground under the wheels on it, summed (each at
    // least 0.0003), and whether the view shakes over it.
    float roughness = 0.0f;
    bool shake_on = true;
    // The track the eye is kept clear of; none skips the clearance.
    const game::sim::collision::CollisionWorld* world = nullptr;
};

// A ray's hit on the track: how far along, where, and the surface's normal
// turned against the ray.
struct CameraHit {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// The nearest hit of the track within `max_distance` along `direction` (a
// unit vector). Stops the program on a value that is not finite.
std::optional<CameraHit> cast(const game::sim::collision::CollisionWorld& world, glm::vec3 origin,
                              glm::vec3 direction, float max_distance);

// `from` turned toward `to` by the share `t` of the angle between them;
// opposite directions turn about `hint` (else X, else Z).
glm::vec3 turn_toward(glm::vec3 from, glm::vec3 to, glm::vec3 hint, float t);

// The rotation whose +Z looks from `eye` at `target` with +Y toward `up`,
// then turned by `roll` degrees about its own +Z. Identity when the eye sits
// on the target.
glm::quat look_rotation(glm::vec3 eye, glm::vec3 target, glm::vec3 up, float roll);

struct ChaseCamera {
    std::optional<std::uint32_t> run_key;
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float up_blend = 0.0f;
    float lift = 0.0f;
    float pull_in = 0.0f;
    glm::vec3 eye{0.0f};
    glm::vec3 desired_eye{0.0f};
    glm::vec3 last_position{0.0f};
    glm::vec3 last_velocity{0.0f};
    float accel = 0.0f;      // m/s², along the nose, smoothed
    float fov_boost = 0.0f;  // degrees
    float shake = 0.0f;
    float shake_time = 0.0f;
    float orbit_angle = 0.0f;  // radians, grows one turn in 24 s in orbit mode
    bool primed = false;
    CameraMode mode = CameraMode::Chase;
    // This frame's chase or far eye as shaken, before the track clearance:
    // what the camera check judges the view without its guard by.
    glm::vec3 unguarded_eye{0.0f};

    // One frame of the chase or far view: smooths up, heading and the eye
    // toward the focus car, shakes it over rough ground, keeps the track out
    // from between the car and the eye, and gives the view. The other modes
    // take their eye from `mode_shot` and use the state kept here.
    CameraShot update(const Focus& focus, const FrameInput& input);
    // The next frame places the camera from scratch instead of following
    // on from where it stood.
    void place_afresh() {
        primed = false;
        run_key.reset();
    }

    // `eye` raised over floors and pulled in from walls so that the track
    // never stands between the car at `car` and it; the lift and pull-in are
    // smoothed here. `orbit` keeps the eye at least 1 m off the car.
    glm::vec3 clear(const game::sim::collision::CollisionWorld& world, glm::vec3 car, glm::vec3 eye, float dt,
                    bool orbit);

    // Smooth noise in [-1, 1] for one shake axis, repeating every 600 s.
    static float shake_wave(std::uint32_t axis, float time);
    // The eye and target with the shake applied: the eye wanders by at most
    // 15.6 mm and the view by 0.25° per unit of `shake`.
    std::pair<glm::vec3, glm::vec3> shaken(glm::vec3 eye, glm::vec3 target) const;
};

}  // namespace client::session::camera
