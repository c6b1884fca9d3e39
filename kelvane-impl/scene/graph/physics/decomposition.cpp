#include "kelvane-impl/scene/graph/physics/decomposition.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <HACD/hacdHACD.h>

namespace kelvane_impl::scene::graph::physics {

namespace {

bool finite_point(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every vertex that some triangle uses, once each.
std::vector<glm::vec3> used_points(std::span<const glm::vec3> vertices,
                                   std::span<const std::uint32_t> indices) {
    std::vector<bool> used(vertices.size(), false);
    for (std::uint32_t index : indices) used[index] = true;
    std::vector<glm::vec3> points;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (used[i]) points.push_back(vertices[i]);
    }
    return points;
}

}  // namespace

std::optional<ConvexHullsShape> convex_decomposition(std::span<const glm::vec3> vertices,
                                                     std::span<const std::uint32_t> indices) {
    const std::size_t triangle_count = indices.size() / 3;
    if (triangle_count == 0) return std::nullopt;
    for (std::uint32_t index : indices) {
        if (index >= vertices.size()) return std::nullopt;
    }
    for (glm::vec3 v : vertices) {
        if (!finite_point(v)) return std::nullopt;
    }
    ConvexHullsShape shape;
    std::vector<glm::vec3> points = used_points(vertices, indices);
    // Too few points or triangles to split, or too many to split in
    // reasonable time: the hull of everything.
    if (points.size() < 4 || triangle_count < 4 || triangle_count > max_decomposed_triangles) {
        shape.parts.push_back(std::move(points));
        return shape;
    }

    std::vector<HACD::Vec3<HACD::Real>> hacd_points;
    hacd_points.reserve(vertices.size());
    for (glm::vec3 v : vertices) hacd_points.emplace_back(v.x, v.y, v.z);
    std::vector<HACD::Vec3<long>> hacd_triangles;
    hacd_triangles.reserve(triangle_count);
    for (std::size_t t = 0; t < triangle_count; ++t) {
        hacd_triangles.emplace_back(static_cast<long>(indices[3 * t]), static_cast<long>(indices[3 * t + 1]),
                                    static_cast<long>(indices[3 * t + 2]));
    }
    HACD::HACD hacd;
    hacd.SetPoints(hacd_points.data());
    hacd.SetNPoints(hacd_points.size());
    hacd.SetTriangles(hacd_triangles.data());
    hacd.SetNTriangles(hacd_triangles.size());
    // Merge as far as the parts stay close to convex (down to one part for a
    // convex mesh). The sample points on the faces must be on: without them
    // HACD cannot see the concavity between the parts of a blocky mesh. Every
    // switch is set here, none left to the constructor: it leaves the face
    // points switch uninitialised, so a U came out as one hull whenever the
    // stack beneath it held a zero there.
    hacd.SetAddFacesPoints(true);
    hacd.SetAddExtraDistPoints(false);
    hacd.SetAddNeighboursDistPoints(false);
    hacd.SetNClusters(1);
    hacd.SetConcavity(100.0);
    hacd.SetCompacityWeight(0.1);
    hacd.SetVolumeWeight(0.0);
    hacd.SetNVerticesPerCH(100);
    // HACD draws from the C library's rand(): seeded the same before every
    // decomposition (and one decomposition at a time), a mesh always splits
    // into the same parts, whatever else drew from rand() before.
    bool computed = false;
    {
        static std::mutex rand_lock;
        const std::lock_guard lock(rand_lock);
        std::srand(1);
        computed = hacd.Compute();
    }
    if (!computed || hacd.GetNClusters() == 0) {
        shape.parts.push_back(std::move(points));
        return shape;
    }
    for (std::size_t c = 0; c < hacd.GetNClusters(); ++c) {
        const std::size_t point_count = hacd.GetNPointsCH(c);
        std::vector<HACD::Vec3<HACD::Real>> hull_points(point_count);
        std::vector<HACD::Vec3<long>> hull_triangles(hacd.GetNTrianglesCH(c));
        if (point_count == 0 || !hacd.GetCH(c, hull_points.data(), hull_triangles.data())) continue;
        std::vector<glm::vec3> part;
        part.reserve(point_count);
        for (const HACD::Vec3<HACD::Real>& p : hull_points) {
            part.emplace_back(static_cast<float>(p.X()), static_cast<float>(p.Y()),
                              static_cast<float>(p.Z()));
        }
        shape.parts.push_back(std::move(part));
    }
    if (shape.parts.empty()) shape.parts.push_back(std::move(points));
    return shape;
}

}  // namespace kelvane_impl::scene::graph::physics
