#include "client/effects/bumpers/posts.hpp"

#include <cmath>
#include <string>

namespace client::effects::bumpers {

namespace {

glm::vec3 single(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

}  // namespace

std::vector<BumperPost> posts(std::span<const game::sim::SurfaceZone> zones) {
    std::vector<BumperPost> out;
    for (const game::sim::SurfaceZone& zone : zones) {
        if (zone.kind != game::sim::SurfaceZone::Kind::Bumper) continue;
        const game::track::Obb& box = zone.box;
        std::array<glm::vec3, 3> axes{single(box.axis0), single(box.axis1), single(box.axis2)};
        glm::vec3 half{static_cast<float>(box.half0.to_f64()), static_cast<float>(box.half1.to_f64()),
                       static_cast<float>(box.half2.to_f64())};
        const glm::vec3 centre = single(box.center);

        // The row most upright is up; of equal ones the later.
        std::size_t up = std::abs(axes[1].y) >= std::abs(axes[0].y) ? 1 : 0;
        if (std::abs(axes[2].y) >= std::abs(axes[up].y)) up = 2;
        if (axes[up].y < 0.0f) axes[up] = -axes[up];

        const std::size_t i = (up + 1) % 3;
        const std::size_t j = (up + 2) % 3;
        float hi = half[i], hj = half[j];
        if (std::isnan(hi)) hi = hj;
        if (std::isnan(hj)) hj = hi;
        const float t = std::max(hi, hj);
        const float m = std::min(hi, hj);

        BumperPost post;
        post.axis = up;
        post.axes = axes;
        if (t * 0.02f >= t - m && t + t <= 6.0f) {
            // The box keeps its top and reaches 8 cm lower.
            post.kind = BumperKind::Round;
            half[up] += 0.04f;
            post.centre = centre - 0.04f * axes[up];
        } else if (t >= 3.0f * m) {
            // The rail's zone reaches 2 m lower and a little wider, so the
            // wall's foot and faces are cut whole.
            post.kind = BumperKind::Rail;
            post.names = std::vector<std::string>{std::string(led_fragment), std::string(rubber_fragment)};
            half[up] += 1.0f;
            post.centre = centre - 1.0f * axes[up];
            half[half[i] < half[j] ? i : j] += 0.1f;
        } else {
            continue;
        }
        post.half_extents = half;
        out.push_back(std::move(post));
    }
    return out;
}

std::vector<glm::vec3> round_centres(std::span<const game::sim::SurfaceZone> zones) {
    std::vector<glm::vec3> centres;
    for (const BumperPost& post : posts(zones))
        if (post.kind == BumperKind::Round) centres.push_back(post.centre);
    return centres;
}

}  // namespace client::effects::bumpers
