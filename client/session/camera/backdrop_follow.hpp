#pragma once
// The aerial view following the car the menu backdrop replays: once the
// view has risen it blends, over 3 s, from circling the whole track into a
// shot from the air that swings round the car, widens and narrows slowly,
// and leads it along its travel. All motion goes through lags whose input is
// taken to change linearly over the frame, so the shot stays smooth at any
// frame rate.

#include <glm/vec3.hpp>

#include "client/session/camera/views.hpp"

namespace client::session::camera {

// A first-order lag at `rate` per second fed by an input that moves linearly
// from `from` to `to` over `dt`: gives `y` after the step.
float ramp_lag(float y, float from, float to, float rate, float dt);

// Two ramp lags in a row: the second is fed with the first one's values
// before and after its step. Its output is the second stage.
struct TwoStageLag {
    glm::vec3 input{0.0f};
    glm::vec3 first{0.0f};
    glm::vec3 second{0.0f};

    // All three at `value`: the lag of a constant.
    void settle(glm::vec3 value);
    // Per-component rates.
    glm::vec3 step(glm::vec3 to, glm::vec3 rates, float dt);
};

// The follow's memory between frames.
struct BackdropFollow {
    bool primed = false;
    glm::vec3 last{0.0f};  // the car's position at the last frame
    float bearing = 0.0f;  // radians, where the eye stands round the car
    float share = 0.0f;    // 0 the circling aerial view, 1 the follow shot
    TwoStageLag position;
    TwoStageLag velocity;  // x and z: horizontal (y kept 0); the vertical one is its own
    TwoStageLag vertical;  // x only
    TwoStageLag speed;     // x only
    TwoStageLag anchor;
    TwoStageLag target;
    TwoStageLag travel;
};

// The drawn backdrop car.
struct FollowedCar {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
};

// What one frame of the follow needs besides the car.
struct FollowFrame {
    float dt = 1.0f / 60.0f;  // clamped frame step
    float clock = 0.0f;       // s, the game's running time: the slow swing and breathing
    float aspect = 16.0f / 9.0f;
    float rise = 0.0f;  // the aerial view's rise share
};

// One frame: steps the lags with `car` and blends `aerial` (the aerial view
// of the frame) toward the follow shot by the follow share, geometrically
// in distance. Stops the program when either shot's eye sits on its target.
Shot follow_backdrop(BackdropFollow& follow, const FollowedCar& car, const Shot& aerial,
                     const FollowFrame& frame);

// The blend factor that moves the distance to the target from `b` to `a`
// geometrically as `share` (already eased) grows from 0 to 1.
float geometric_blend(float a, float b, float share);

}  // namespace client::session::camera
