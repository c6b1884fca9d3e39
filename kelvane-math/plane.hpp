#pragma once
// A plane n·p + d = 0 with a unit normal n; n·p + d is a point's signed
// distance.

#include <optional>

#include <glm/vec3.hpp>

namespace kelvane_math {

struct Plane {
    glm::vec3 normal{0.0f};
    float d = 0.0f;

    // The plane a·x + b·y + c·z + d = 0 normalised; none when (a, b, c) is
    // zero.
    static std::optional<Plane> from_abcd(float a, float b, float c, float d);

    // The point common to this plane and two others. Planes whose normals are
    // linearly dependent give infinite or not-a-number coordinates.
    glm::vec3 intersection_point(const Plane& b, const Plane& c) const;

    float distance(glm::vec3 point) const;

    friend bool operator==(const Plane&, const Plane&) = default;
};

}  // namespace kelvane_math
