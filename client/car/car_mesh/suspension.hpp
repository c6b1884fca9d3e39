#pragma once
// Where each wheel's suspension attaches: the simulation's link mounts, the
// same points tucked inside the drawn body (where the drawn arms end), and
// the coilover's lengths, with the two checks that stop a car whose damper
// cannot span its travel or whose spring would bind.

#include <array>

#include <glm/vec3.hpp>

#include "common/error.hpp"
#include "game/sim/car/params.hpp"

namespace client::car::car_mesh {

struct SuspensionGeometry {
    glm::vec3 lower_front_pivot{0.0f};
    glm::vec3 lower_rear_pivot{0.0f};
    glm::vec3 upper_front_pivot{0.0f};
    glm::vec3 upper_rear_pivot{0.0f};
    glm::vec3 lower_front_anchor{0.0f};
    glm::vec3 lower_rear_anchor{0.0f};
    glm::vec3 upper_front_anchor{0.0f};
    glm::vec3 upper_rear_anchor{0.0f};
    glm::vec3 damper_top{0.0f};
    glm::vec3 shaft_inner{0.0f};
    float damper_half_length = 0.0f;  // m, each of the damper's two halves
    float spring_rest_length = 0.0f;  // m, between the seats at rest
    float upper_seat_offset = 0.0f;   // m, from the damper's top down to the upper seat
    float half_width = 0.0f;          // m, half the wheel's width
    float inward = 0.0f;              // +1 or -1: toward the car's middle along x

    bool operator==(const SuspensionGeometry&) const = default;
};

// The four wheels' geometry, in the parameters' wheel order; stops the
// program on a check that fails.
std::array<SuspensionGeometry, 4> suspension_geometry(const game::sim::car::CarParams& params);
// The same, answering with the check's sentence instead of stopping.
common::Result<std::array<SuspensionGeometry, 4>> try_suspension_geometry(
    const game::sim::car::CarParams& params);

// The spring's check at full bump: more room between its seats than its
// 0.114 m of touching coils.
common::Result<void> spring_room_check(float room);

// A point moved toward the car's middle in 5 mm steps until it lies under the
// drawn body's top, 3 cm inside its side, lowered to 3 cm under the top.
glm::vec3 buried(glm::vec3 point);
common::Result<glm::vec3> try_buried(glm::vec3 point);

// The text form of the four wheels' geometry, one field a line.
std::string describe(const std::array<SuspensionGeometry, 4>& wheels);

}  // namespace client::car::car_mesh
