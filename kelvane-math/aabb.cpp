#include "kelvane-math/aabb.hpp"

#include <algorithm>

namespace kelvane_math {

void AxisAlignedBoundingBox::add_point(glm::vec3 point) {
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], point[i]);
        max[i] = std::max(max[i], point[i]);
    }
}

void AxisAlignedBoundingBox::add_box(const AxisAlignedBoundingBox& other) {
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], other.min[i]);
        max[i] = std::max(max[i], other.max[i]);
    }
}

AxisAlignedBoundingBox AxisAlignedBoundingBox::transform(const glm::mat4& matrix) const {
    // GLM is column-major: the element of row i and column j is matrix[j][i].
    const glm::vec3 translation(matrix[3]);
    AxisAlignedBoundingBox out{translation, translation};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float low = matrix[j][i] * min[j];
            const float high = matrix[j][i] * max[j];
            out.min[i] += std::min(low, high);
            out.max[i] += std::max(low, high);
        }
    }
    return out;
}

}  // namespace kelvane_math
