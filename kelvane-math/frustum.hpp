#pragma once
// A view frustum: six inward-facing planes and the eight corners where they
// meet, made from a view-projection matrix; culls boxes that cannot be seen.

#include <array>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-math/aabb.hpp"
#include "kelvane-math/plane.hpp"

namespace kelvane_math {

struct Frustum {
    enum PlaneIndex { left = 0, right, top, bottom, far, near };

    // Left, right, top, bottom, far, near.
    std::array<Plane, 6> planes{};
    // Left-top-far, left-bottom-far, right-bottom-far, right-top-far, then
    // the same four on the near plane.
    std::array<glm::vec3, 8> corners{};

    // The frustum of a 90° square perspective from 0.01 to 1024: what
    // renderers fall back to when a camera's matrix makes no frustum.
    Frustum();

    // None when a plane of the matrix has a zero normal.
    static std::optional<Frustum> from_view_projection_matrix(const glm::mat4& m);

    // The perspective matrix behind the default frustum.
    static glm::mat4 default_projection();

    // False only when the box lies wholly behind one plane and holds none of
    // the corners; a box on a plane counts as behind it.
    bool is_intersects_aabb(const AxisAlignedBoundingBox& box) const;

private:
    struct Uninitialised {};
    explicit Frustum(Uninitialised) {}
};

}  // namespace kelvane_math
