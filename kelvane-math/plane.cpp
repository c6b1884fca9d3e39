#include "kelvane-math/plane.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace kelvane_math {

std::optional<Plane> Plane::from_abcd(float a, float b, float c, float d) {
    const float length_squared = a * a + b * b + c * c;
    if (length_squared == 0.0f) return std::nullopt;
    const float inverse = 1.0f / std::sqrt(length_squared);
    return Plane{glm::vec3(a * inverse, b * inverse, c * inverse), d * inverse};
}

glm::vec3 Plane::intersection_point(const Plane& b, const Plane& c) const {
    const glm::vec3& p = normal;
    const glm::vec3& q = b.normal;
    const glm::vec3& s = c.normal;
    const glm::vec3 q_cross_s = glm::cross(q, s);
    const float u = -1.0f / glm::dot(p, q_cross_s);
    return u * (c.d * glm::cross(p, q) + (b.d * glm::cross(s, p) + d * q_cross_s));
}

float Plane::distance(glm::vec3 point) const {
    return glm::dot(normal, point) + d;
}

}  // namespace kelvane_math
