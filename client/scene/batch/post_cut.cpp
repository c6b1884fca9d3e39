#include "client/scene/batch/post_cut.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::scene::map_batch {

namespace {

// The smaller or larger of two, a NaN giving way to a number.
float least(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
float most(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

bool holds(const BumperPost& post, glm::vec3 point) {
    const glm::vec3 d = point - post.centre;
    for (int k = 0; k < 3; ++k)
        if (!(std::abs(glm::dot(d, post.axes[k])) <= post.half_extents[k])) return false;
    return true;
}

bool names_match(const BumperPost& post, std::string_view node) {
    if (!post.names) return true;
    return std::any_of(post.names->begin(), post.names->end(), [&](const std::string& fragment) {
        return node.find(fragment) != std::string_view::npos;
    });
}

void file(PostCut& cut, const BumperPost& post, const std::array<glm::vec3, 3>& corner,
          const std::array<glm::vec3, 3>& normal, const Look& look) {
    const glm::vec3 sum = normal[0] + normal[1] + normal[2];
    const float length = glm::length(sum);
    cut.triangles.push_back(
        CutTriangle{corner[0], corner[1], corner[2], length > 0.000001f ? sum / length : glm::vec3(0, 1, 0)});

    const glm::vec3 u = post.axes[std::min<std::size_t>(post.axis, 2)];
    CutBand band{look.colour, look.emission, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 d = corner[i] - post.centre;
        const float t = glm::dot(d, u);
        const float r = glm::length(d - t * u);
        band.low = i == 0 ? t : least(band.low, t);
        band.high = i == 0 ? t : most(band.high, t);
        band.radius = i == 0 ? r : most(band.radius, r);
    }
    band.area = 0.5f * glm::length(glm::cross(corner[1] - corner[0], corner[2] - corner[0]));

    for (CutBand& known : cut.bands) {
        if (known.colour != band.colour || !(known.emission == band.emission)) continue;
        known.low = least(known.low, band.low);
        known.high = most(known.high, band.high);
        known.radius = most(known.radius, band.radius);
        known.area += band.area;
        return;
    }
    cut.bands.push_back(band);
}

}  // namespace

void cut_posts(std::vector<kelvane_math::TriangleDefinition>& triangles,
               std::span<const kelvane_impl::scene::mesh::vertex::StaticVertex> vertices,
               std::span<const BumperPost> posts, std::vector<PostCut>& cuts, std::string_view node,
               const Look& look) {
    if (posts.empty()) return;
    if (cuts.size() != posts.size()) common::panic("a post cut is kept for every post");
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const kelvane_math::TriangleDefinition triangle = triangles[t];
        std::array<glm::vec3, 3> corner{}, normal{};
        for (int i = 0; i < 3; ++i) {
            if (triangle[i] >= vertices.size())
                common::panic("a merged triangle names a vertex of its own surface");
            corner[i] = vertices[triangle[i]].position;
            normal[i] = vertices[triangle[i]].normal;
        }
        const glm::vec3 centroid = (corner[0] + corner[1] + corner[2]) / 3.0f;
        bool taken = false;
        for (std::size_t p = 0; p < posts.size() && !taken; ++p) {
            if (!names_match(posts[p], node) || !holds(posts[p], centroid)) continue;
            file(cuts[p], posts[p], corner, normal, look);
            taken = true;
        }
        if (!taken) triangles[kept++] = triangle;
    }
    triangles.resize(kept);
}

}  // namespace client::scene::map_batch
