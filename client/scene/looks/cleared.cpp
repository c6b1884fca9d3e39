#include "client/scene/looks/cleared.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/scene/looks/helpers.hpp"
#include "game/scenery/speed_bands.hpp"

namespace client::scene::surface_look {

std::array<glm::vec4, 3> planes_of(const game::track::Obb& box) {
    const glm::vec3 c = helpers::narrowed(box.center);
    const std::array<glm::vec3, 3> axes{helpers::narrowed(box.axis0), helpers::narrowed(box.axis1),
                                        helpers::narrowed(box.axis2)};
    const std::array<float, 3> halves{static_cast<float>(box.half0.to_f64()),
                                      static_cast<float>(box.half1.to_f64()),
                                      static_cast<float>(box.half2.to_f64())};
    std::array<glm::vec4, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const glm::vec3 xyz = axes[i] / halves[i];
        out[i] = glm::vec4(xyz, -glm::dot(xyz, c));
    }
    return out;
}

common::Result<Cleared> Cleared::of_boxes(std::span<const game::track::Obb> boxes, std::string_view map) {
    if (boxes.size() > most_cleared_boxes)
        return common::fail(
            fmt::format("{}: the track has {} conveyor belts, pads and speed bands, and the surface shader "
                        "holds no more than {}",
                        map, boxes.size(), most_cleared_boxes));
    Cleared out;
    out.planes.reserve(boxes.size() * 3);
    for (const game::track::Obb& box : boxes)
        for (const glm::vec4& plane : planes_of(box)) out.planes.push_back(plane);
    return out;
}

common::Result<Cleared> Cleared::of(const game::track::Track& track, std::span<const std::uint8_t> glb,
                                    std::string_view map) {
    auto bands = game::scenery::band_boxes(glb, map);
    if (!bands) return std::unexpected(bands.error());
    std::vector<game::track::Obb> boxes;
    for (const auto& zone : track.collision.surface_zones)
        if (zone.kind == game::sim::SurfaceZone::Kind::Conveyor) boxes.push_back(zone.box);
    for (const auto& pad : track.effect_zones) boxes.push_back(pad.box);
    boxes.insert(boxes.end(), bands->begin(), bands->end());
    return of_boxes(boxes, map);
}

bool Cleared::contains(glm::vec3 p, float margin) const {
    for (std::size_t b = 0; b + 3 <= planes.size(); b += 3) {
        bool inside = true;
        for (std::size_t i = b; i < b + 3 && inside; ++i) {
            const glm::vec3 xyz(planes[i]);
            const float reach = glm::length(xyz);
            inside = std::abs(glm::dot(xyz, p) + planes[i].w) / reach <= 1.0f / reach + margin;
        }
        if (inside) return true;
    }
    return false;
}

}  // namespace client::scene::surface_look
