#pragma once
// An axis-aligned box: every point with min <= p <= max on each axis. The
// default box is empty (min above max), so adding the first point or box
// makes the box exactly that.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kelvane_math {

inline constexpr float largest_finite_float = 3.4028235e38f;

struct AxisAlignedBoundingBox {
    glm::vec3 min{largest_finite_float};
    glm::vec3 max{-largest_finite_float};

    static AxisAlignedBoundingBox from_min_max(glm::vec3 min, glm::vec3 max) { return {min, max}; }

    // Grows the box to hold the point.
    void add_point(glm::vec3 point);
    // Grows the box to hold the other one; an empty other changes nothing.
    void add_box(const AxisAlignedBoundingBox& other);
    // The axis-aligned box around this box moved by the matrix.
    AxisAlignedBoundingBox transform(const glm::mat4& matrix) const;

    friend bool operator==(const AxisAlignedBoundingBox&, const AxisAlignedBoundingBox&) = default;
};

}  // namespace kelvane_math
