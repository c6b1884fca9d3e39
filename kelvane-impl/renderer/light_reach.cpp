#include "kelvane-impl/renderer/light_reach.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <variant>

#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "kelvane-impl/renderer/shadow/shadow_map.hpp"

namespace kelvane_impl::renderer {

namespace {

constexpr float largest_float = 3.4028235e38f;
// Two degrees: the cone volume opens a little wider than the light's cone.
constexpr float cone_margin = 0.034906585f;  // rad
// tan of the unit cone volume's half angle (base radius 0.5 at depth 1,
// as its 16 sides leave it).
constexpr float cone_volume_tan = 0.49988979f;
constexpr float volume_margin = 1.05f;
// A corner this close to the eye's plane counts as behind it.
constexpr float behind_w = 1e-4f;

}  // namespace

std::optional<kelvane_graphics::DrawParameters> LightReach::clip(
    const kelvane_graphics::DrawParameters& parameters) const {
    if (!rectangle) return std::nullopt;
    kelvane_graphics::DrawParameters clipped = parameters;
    clipped.scissor_box = *rectangle;
    return clipped;
}

float largest_scale_component(glm::vec3 scale) {
    float largest = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (!std::isnan(scale[i])) largest = std::max(largest, scale[i]);
    }
    return std::isinf(largest) && largest < 0.0f ? 0.0f : largest;
}

std::optional<LightShape> light_shape(const bundle::LightSource& light, const QualitySettings& quality) {
    const float scale = largest_scale_component(light.local_scale);
    LightShape shape;
    if (const auto* spot = std::get_if<bundle::light_source_kind::Spot>(&light.kind)) {
        const float k = std::tan(spot->full_cone_angle * 0.5f + cone_margin) / cone_volume_tan;
        shape.kind = LightKind::Spot;
        shape.extent = spot->distance;
        shape.volume_scale =
            glm::vec3(k * shape.extent, volume_margin * shape.extent, k * shape.extent) * scale;
        shape.shadow_distance = quality.spot_shadows_distance;
        shape.fade_range = quality.spot_shadows_fade_range;
    } else if (const auto* point = std::get_if<bundle::light_source_kind::Point>(&light.kind)) {
        shape.kind = LightKind::Point;
        shape.extent = point->radius;
        shape.volume_scale = glm::vec3(volume_margin * shape.extent * scale);
        shape.shadow_distance = quality.point_shadows_distance;
        shape.fade_range = quality.point_shadows_fade_range;
    } else if (std::holds_alternative<bundle::light_source_kind::Directional>(light.kind)) {
        shape.kind = LightKind::Directional;
        shape.extent = largest_float;
        shape.volume_scale = glm::vec3(1.0f);
    } else {
        return std::nullopt;
    }
    shape.bounding_radius = shape.extent * scale;
    return shape;
}

bool sphere_in_frustum(const kelvane_math::Frustum& frustum, glm::vec3 centre, float radius) {
    for (const kelvane_math::Plane& plane : frustum.planes) {
        const float s = glm::dot(plane.normal, centre) + plane.d;
        if (s < -radius) return false;
        if (std::abs(s) < radius) return true;
    }
    return true;
}

std::optional<LightReach> light_reach(const LightShape& shape, glm::vec3 position,
                                      const glm::mat4& view_projection, glm::vec3 observer_position,
                                      std::int32_t width, std::int32_t height) {
    const float r = shape.bounding_radius;
    if (shape.kind == LightKind::Directional || r >= glm::length(position - observer_position))
        return LightReach::whole_view();

    std::array<glm::vec4, 8> corners;
    std::size_t behind = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const glm::vec3 offset((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        corners[i] = view_projection * glm::vec4(position + offset, 1.0f);
        if (corners[i].w <= behind_w) ++behind;
    }
    if (behind == corners.size()) return std::nullopt;
    // Dividing by a w at or behind the eye would fold the corner across the
    // view: the rectangle cannot be trusted, so the light takes the whole view.
    if (behind > 0) return LightReach::whole_view();

    glm::vec2 low(std::numeric_limits<float>::infinity());
    glm::vec2 high(-std::numeric_limits<float>::infinity());
    for (const glm::vec4& c : corners) {
        const glm::vec2 ndc = glm::vec2(c) / c.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    if (high.x < -1.0f || high.y < -1.0f || low.x > 1.0f || low.y > 1.0f) return std::nullopt;

    const auto lower_edge = [](float ndc, std::int32_t size) {
        const float pixels = std::floor((std::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * float(size)) - 1.0f;
        return std::max(common::saturating_cast<std::int32_t>(pixels), 0);
    };
    const auto upper_edge = [](float ndc, std::int32_t size) {
        const float fraction = ndc > 1.0f ? 1.0f : ndc * 0.5f + 0.5f;
        const float pixels = std::ceil(fraction * float(size)) + 1.0f;
        return std::min(common::saturating_cast<std::int32_t>(pixels), size);
    };
    const std::int32_t x0 = lower_edge(low.x, width);
    const std::int32_t y0 = lower_edge(low.y, height);
    const std::int32_t x1 = upper_edge(high.x, width);
    const std::int32_t y1 = upper_edge(high.y, height);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return std::nullopt;
    return LightReach{kelvane_graphics::ScissorBox{x0, y0, x1 - x0, y1 - y0}};
}

bool casts_shadow_map(const LightShape& shape, const bundle::LightSource& light,
                      const QualitySettings& quality, float observer_distance, bool observer_is_camera) {
    if (!light.cast_shadows) return false;
    switch (shape.kind) {
        case LightKind::Spot:
            return observer_distance <= shape.shadow_distance && quality.spot_shadows_enabled &&
                   shadow::reach_makes_a_map(shape.bounding_radius);
        case LightKind::Point:
            return observer_distance <= shape.shadow_distance && quality.point_shadows_enabled &&
                   shadow::reach_makes_a_map(shape.bounding_radius);
        case LightKind::Directional:
            return quality.csm_enabled && observer_is_camera;
    }
    return false;
}

std::size_t shadow_resolution_index(const LightShape& shape, float observer_distance) {
    return shadow::shadow_map_level(observer_distance, shape.shadow_distance,
                                    shape.bounding_radius >= observer_distance);
}

float shadow_alpha(const LightShape& shape, float observer_distance) {
    return shadow_strength(observer_distance, shape.shadow_distance, shape.fade_range);
}

glm::vec3 light_direction(const bundle::LightSource& light) {
    constexpr float epsilon = 1.1920929e-7f;
    const float length = glm::length(light.up_vector);
    return length <= epsilon ? glm::vec3(0.0f, 0.0f, 1.0f) : light.up_vector / length;
}

glm::vec4 linear_light_color(kelvane_core::color::Color color) {
    const auto channel = [](std::uint8_t v) {
        return std::clamp(std::pow(float(v) / 255.0f, 2.2f), 0.0f, 1.0f);
    };
    return {channel(color.r), channel(color.g), channel(color.b), float(color.a) / 255.0f};
}

}  // namespace kelvane_impl::renderer
