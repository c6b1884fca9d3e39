#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"

#include <cmath>
#include <initializer_list>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace kelvane_impl::scene::graph::physics {

namespace {

// R turned by `angle` about the unit `axis`, the turn applied after R.
glm::mat3 turned(const glm::mat3& r, glm::vec3 axis, float angle) {
    return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis)) * r;
}

float squared_distance(const glm::mat3& r, const glm::mat3& a) {
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 d = r[c] - a[c];
        sum += glm::dot(d, d);
    }
    return sum;
}

// A small turn that brings R closer to A, if any of the three axes gives one.
bool nudge(glm::mat3& r, const glm::mat3& a) {
    constexpr float angle = 1e-2f;  // rad
    const float current = squared_distance(r, a);
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 unit(0.0f);
        unit[axis] = 1.0f;
        for (float sign : {1.0f, -1.0f}) {
            const glm::mat3 candidate = turned(r, unit, sign * angle);
            if (squared_distance(candidate, a) < current) {
                r = candidate;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

RotationExtraction extract_rotation(const glm::mat3& a) {
    constexpr float eps = rotation_extraction_epsilon;
    RotationExtraction out;
    glm::mat3& r = out.rotation;
    while (out.iterations < rotation_extraction_max_iterations) {
        const glm::vec3 cross_sum = glm::cross(r[0], a[0]) + glm::cross(r[1], a[1]) + glm::cross(r[2], a[2]);
        const float dot_sum = glm::dot(r[0], a[0]) + glm::dot(r[1], a[1]) + glm::dot(r[2], a[2]);
        const glm::vec3 omega = cross_sum / (std::abs(dot_sum) + eps);
        const float w = glm::length(omega);
        ++out.iterations;
        if (w > eps && std::isfinite(w)) {
            r = turned(r, omega / w, w);
            continue;
        }
        if (!std::isfinite(w) || !nudge(r, a)) break;
    }
    return out;
}

}  // namespace kelvane_impl::scene::graph::physics
