#include "kelvane-math/frustum.hpp"

#include <glm/vec4.hpp>

namespace kelvane_math {

namespace {

// Row r of a column-major matrix.
glm::vec4 row(const glm::mat4& m, int r) {
    return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
}

}  // namespace

glm::mat4 Frustum::default_projection() {
    constexpr float near_distance = 0.01f;
    constexpr float far_distance = 1024.0f;
    glm::mat4 m(0.0f);
    // Element (row r, column c) is m[c][r].
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = (far_distance + near_distance) / (near_distance - far_distance);
    m[3][2] = 2.0f * far_distance * near_distance / (near_distance - far_distance);
    m[2][3] = -1.0f;
    return m;
}

Frustum::Frustum() : Frustum(*from_view_projection_matrix(default_projection())) {}

std::optional<Frustum> Frustum::from_view_projection_matrix(const glm::mat4& m) {
    const glm::vec4 r0 = row(m, 0);
    const glm::vec4 r1 = row(m, 1);
    const glm::vec4 r2 = row(m, 2);
    const glm::vec4 r3 = row(m, 3);
    const std::array<glm::vec4, 6> coefficients{r3 + r0, r3 - r0, r3 - r1, r3 + r1, r3 - r2, r3 + r2};
    Frustum frustum{Uninitialised{}};
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        const glm::vec4& k = coefficients[i];
        auto plane = Plane::from_abcd(k.x, k.y, k.z, k.w);
        if (!plane) return std::nullopt;
        frustum.planes[i] = *plane;
    }
    const auto& p = frustum.planes;
    frustum.corners = {
        p[left].intersection_point(p[top], p[far]),      p[left].intersection_point(p[bottom], p[far]),
        p[right].intersection_point(p[bottom], p[far]),  p[right].intersection_point(p[top], p[far]),
        p[left].intersection_point(p[top], p[near]),     p[left].intersection_point(p[bottom], p[near]),
        p[right].intersection_point(p[bottom], p[near]), p[right].intersection_point(p[top], p[near]),
    };
    return frustum;
}

bool Frustum::is_intersects_aabb(const AxisAlignedBoundingBox& box) const {
    const std::array<glm::vec3, 8> box_corners{
        glm::vec3(box.min.x, box.min.y, box.min.z), glm::vec3(box.min.x, box.min.y, box.max.z),
        glm::vec3(box.min.x, box.max.y, box.min.z), glm::vec3(box.min.x, box.max.y, box.max.z),
        glm::vec3(box.max.x, box.min.y, box.min.z), glm::vec3(box.max.x, box.min.y, box.max.z),
        glm::vec3(box.max.x, box.max.y, box.min.z), glm::vec3(box.max.x, box.max.y, box.max.z),
    };
    bool behind_one_plane = false;
    for (const Plane& plane : planes) {
        int behind = 0;
        for (const glm::vec3& corner : box_corners) {
            if (plane.distance(corner) <= 0.0f) ++behind;
        }
        if (behind == 8) {
            behind_one_plane = true;
            break;
        }
    }
    if (!behind_one_plane) return true;
    // Wholly behind one plane: still visible when it holds a frustum corner
    // (a box touching the plane from behind can).
    for (const glm::vec3& corner : corners) {
        if (corner.x >= box.min.x && corner.x <= box.max.x && corner.y >= box.min.y &&
            corner.y <= box.max.y && corner.z >= box.min.z && corner.z <= box.max.z) {
            return true;
        }
    }
    return false;
}

}  // namespace kelvane_math
