#include "kelvane-impl/scene/debug/debug.hpp"

#include <cmath>
#include <numbers>

namespace kelvane_impl::scene::debug {

namespace {

constexpr Color green{0, 255, 0, 255};

// A point through the transform, divided by w unless w is 0.
glm::vec3 transform_point(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 q = m * glm::vec4(p, 1.0f);
    if (q.w != 0.0f) return glm::vec3(q) / q.w;
    return glm::vec3(q);
}

}  // namespace

void SceneDrawingContext::draw_circle(const glm::mat4& transform, float radius) {
    constexpr int segments = 30;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        // Each end from its own angle: the ring closes within float precision.
        const float a = static_cast<float>(i) * step;
        const float b = static_cast<float>(i + 1) * step;
        add_line(Line{transform_point(transform, {radius * std::cos(a), radius * std::sin(a), 0.0f}),
                      transform_point(transform, {radius * std::cos(b), radius * std::sin(b), 0.0f}), green});
    }
}

void SceneDrawingContext::draw_cone(const glm::mat4& transform, bool cap, float radius, float height) {
    constexpr int sides = 16;
    const float half = height * 0.5f;
    const glm::vec3 tip = transform_point(transform, {0.0f, half, 0.0f});
    const glm::vec3 base_centre = transform_point(transform, {0.0f, -half, 0.0f});
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
        const float a = static_cast<float>(i) * step;
        const float b = static_cast<float>(i + 1) * step;
        const glm::vec3 c = transform_point(transform, {radius * std::cos(a), -half, radius * std::sin(a)});
        const glm::vec3 d = transform_point(transform, {radius * std::cos(b), -half, radius * std::sin(b)});
        if (cap) {
            add_line(Line{base_centre, c, green});
            add_line(Line{c, d, green});
            add_line(Line{d, base_centre, green});
        }
        add_line(Line{tip, d, green});
        add_line(Line{d, c, green});
        add_line(Line{c, tip, green});
    }
}

}  // namespace kelvane_impl::scene::debug
