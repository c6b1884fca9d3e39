#pragma once
// The driver's head, moved by what the driver would feel: pushes along the
// car slide it and nod it, pushes across tilt and turn it, jolts stretch the
// neck, it turns a little into the steering and over the shoulder in
// reverse. A damped spring per channel, stepped once per simulated tick so
// that it moves the same at any frame rate, drawn between its last two tick
// states.

#include <array>
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "game/sim/car/state.hpp"

namespace client::car::car_mesh {

struct SwayChannel {
    float value = 0.0f;
    float rate = 0.0f;
};

// The head's local rotation and position under the body.
struct HeadPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
};

struct HeadSway {
    enum Channel : std::size_t { Slide, Nod, Turn, Tilt, Stretch };

    bool sampled = false;
    std::uint64_t tick = 0;
    glm::vec3 position{0.0f}, velocity{0.0f};  // the car's, world, at the last sample
    glm::vec3 head_velocity{0.0f};             // the neck point's, world
    glm::vec3 spin{0.0f};                      // the car's angular velocity, car space
    std::array<SwayChannel, 5> was{}, now{};   // before and after the last tick
    float look_was = 0.0f, look = 0.0f;        // the over-the-shoulder turn

    // Samples the newest state and steps every tick since the last sample;
    // a jump of more than 100 ticks, a tick count that goes back or a move
    // farther than the car's speed allows starts over from rest.
    void advance(const game::sim::car::CarState& state, glm::vec3 neck, glm::vec3 neck_axis);
    // The head between its last two tick states, `alpha` held to 0..1.
    HeadPose drawn(float alpha, glm::vec3 neck, glm::vec3 neck_axis) const;

    void rest();
};

}  // namespace client::car::car_mesh
