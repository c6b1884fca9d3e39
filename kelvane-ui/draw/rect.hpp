#pragma once
// Rectangles of the user interface (x, y, width, height in UI units) and the
// few operations the toolkit and the renderer share on them.

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/math/rect.hpp"

namespace kelvane_ui {

using UiRect = kelvane_core::math::Rect<float>;

// Widths per side: margins and border strokes.
struct Thickness {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static Thickness uniform(float v) { return {v, v, v, v}; }
    glm::vec2 size() const { return {left + right, top + bottom}; }
    friend bool operator==(const Thickness&, const Thickness&) = default;
};

inline UiRect make_rect(float x, float y, float width, float height) {
    return UiRect{{x, y}, {width, height}};
}

inline float right(const UiRect& r) {
    return r.position.x + r.size.x;
}
inline float bottom(const UiRect& r) {
    return r.position.y + r.size.y;
}

namespace detail {
// The smaller of two, taking the other when one is not a number.
inline float min_of(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
inline float max_of(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
}  // namespace detail

// The smallest rectangle holding both; a value that is not a number gives
// way to the other operand's.
inline UiRect union_of(const UiRect& a, const UiRect& b) {
    const float x = detail::min_of(a.position.x, b.position.x);
    const float y = detail::min_of(a.position.y, b.position.y);
    const float r = detail::max_of(right(a), right(b));
    const float btm = detail::max_of(bottom(a), bottom(b));
    return make_rect(x, y, r - x, btm - y);
}

// The overlap of two rectangles; an empty overlap has zero size at the
// nearer corner.
inline UiRect intersection_of(const UiRect& a, const UiRect& b) {
    const float x = std::max(a.position.x, b.position.x);
    const float y = std::max(a.position.y, b.position.y);
    const float r = std::min(right(a), right(b));
    const float btm = std::min(bottom(a), bottom(b));
    return make_rect(x, y, std::max(r - x, 0.0f), std::max(btm - y, 0.0f));
}

// A point through a 3 × 3 transform (column-major), divided by w unless w is
// zero, in which case it stays undivided.
inline glm::vec2 transform_point(const glm::mat3& m, glm::vec2 p) {
    const glm::vec3 h = m * glm::vec3(p, 1.0f);
    if (h.z == 0.0f) return {h.x, h.y};
    return {h.x / h.z, h.y / h.z};
}

// The axis-aligned box around a rectangle mapped by an affine transform:
// the translation plus the negative contributions of the two edge vectors
// gives the minimum, plus the positive ones the maximum.
inline UiRect transformed_bounds(const glm::mat3& m, glm::vec2 size) {
    const glm::vec2 origin{m[2][0], m[2][1]};
    const glm::vec2 ex = glm::vec2(m[0][0], m[0][1]) * size.x;
    const glm::vec2 ey = glm::vec2(m[1][0], m[1][1]) * size.y;
    const glm::vec2 lo = origin + glm::min(ex, glm::vec2(0.0f)) + glm::min(ey, glm::vec2(0.0f));
    const glm::vec2 hi = origin + glm::max(ex, glm::vec2(0.0f)) + glm::max(ey, glm::vec2(0.0f));
    return UiRect{lo, hi - lo};
}

}  // namespace kelvane_ui
