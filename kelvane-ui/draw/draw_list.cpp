#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kelvane-ui/draw/command.hpp"

namespace kelvane_ui {

namespace {

// The points around a rectangle with round corners, clockwise from the left
// end of the top-left arc; a radius of zero gives each corner once per step.
std::vector<glm::vec2> rounded_outline(const UiRect& rect, float radius, std::uint32_t segments) {
    const float x0 = rect.position.x;
    const float y0 = rect.position.y;
    const float x1 = right(rect);
    const float y1 = bottom(rect);
    const glm::vec2 centers[4] = {{x0 + radius, y0 + radius},
                                  {x1 - radius, y0 + radius},
                                  {x1 - radius, y1 - radius},
                                  {x0 + radius, y1 - radius}};
    const float start_angles[4] = {std::numbers::pi_v<float>, 1.5f * std::numbers::pi_v<float>, 0.0f,
                                   0.5f * std::numbers::pi_v<float>};
    std::vector<glm::vec2> points;
    points.reserve(4 * (segments + 1));
    for (int corner = 0; corner < 4; ++corner) {
        for (std::uint32_t i = 0; i <= segments; ++i) {
            const float a = start_angles[corner] + 0.5f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                                       static_cast<float>(segments);
            points.push_back(centers[corner] + radius * glm::vec2(std::cos(a), std::sin(a)));
        }
    }
    return points;
}

float clamp_radius(const UiRect& rect, float radius) {
    const float half = 0.5f * std::min(rect.size.x, rect.size.y);
    if (!(radius > 0.0f)) return 0.0f;
    return std::min(radius, std::max(half, 0.0f));
}

glm::vec2 uv_of(const UiRect& rect, glm::vec2 p) {
    const glm::vec2 size = glm::max(rect.size, glm::vec2(std::numeric_limits<float>::min()));
    return (p - rect.position) / size;
}

}  // namespace

void UiDrawList::clear() {
    vertices.clear();
    triangles.clear();
    commands.clear();
    committed_triangles_ = 0;
    first_pending_vertex_ = 0;
}

std::uint32_t UiDrawList::push_vertex(UiVertex vertex) {
    vertices.push_back(vertex);
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

void UiDrawList::push_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    triangles.push_back({a, b, c});
}

void UiDrawList::push_quad(const UiRect& rect, const UiRect& uv, Color color) {
    const auto a = push_vertex(UiVertex::make(rect.position, uv.position, color));
    const auto b =
        push_vertex(UiVertex::make({right(rect), rect.position.y}, {right(uv), uv.position.y}, color));
    const auto c = push_vertex(UiVertex::make({right(rect), bottom(rect)}, {right(uv), bottom(uv)}, color));
    const auto d =
        push_vertex(UiVertex::make({rect.position.x, bottom(rect)}, {uv.position.x, bottom(uv)}, color));
    push_triangle(a, b, c);
    push_triangle(c, d, a);
}

void UiDrawList::push_rounded_rect_filled(const UiRect& rect, float radius, std::uint32_t segments) {
    radius = clamp_radius(rect, radius);
    if (radius == 0.0f || segments == 0) {
        push_rect_filled(rect);
        return;
    }
    const glm::vec2 center = rect.position + 0.5f * rect.size;
    const auto middle = push_vertex(UiVertex::make(center, uv_of(rect, center), Color{}));
    const auto outline = rounded_outline(rect, radius, segments);
    const auto first = static_cast<std::uint32_t>(vertices.size());
    for (const auto& p : outline) push_vertex(UiVertex::make(p, uv_of(rect, p), Color{}));
    const auto n = static_cast<std::uint32_t>(outline.size());
    for (std::uint32_t i = 0; i < n; ++i) push_triangle(middle, first + i, first + (i + 1) % n);
}

void UiDrawList::push_border(const UiRect& rect, const Thickness& t, float radius, std::uint32_t segments) {
    radius = clamp_radius(rect, radius);
    if (radius == 0.0f || segments == 0) {
        const float w = rect.size.x;
        const float h = rect.size.y;
        const float x = rect.position.x;
        const float y = rect.position.y;
        const UiRect sides[4] = {make_rect(x, y, t.left, h), make_rect(x + w - t.right, y, t.right, h),
                                 make_rect(x + t.left, y, w - t.left - t.right, t.top),
                                 make_rect(x + t.left, y + h - t.bottom, w - t.left - t.right, t.bottom)};
        for (const auto& side : sides) {
            if (side.size.x > 0.0f && side.size.y > 0.0f) push_quad(side, make_rect(0, 0, 1, 1));
        }
        return;
    }
    const UiRect inner = make_rect(rect.position.x + t.left, rect.position.y + t.top,
                                   std::max(rect.size.x - t.left - t.right, 0.0f),
                                   std::max(rect.size.y - t.top - t.bottom, 0.0f));
    const float widest = std::max({t.left, t.top, t.right, t.bottom});
    const auto outer_points = rounded_outline(rect, radius, segments);
    const auto inner_points = rounded_outline(inner, std::max(radius - widest, 0.0f), segments);
    const auto n = static_cast<std::uint32_t>(outer_points.size());
    const auto first = static_cast<std::uint32_t>(vertices.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        push_vertex(UiVertex::make(outer_points[i], uv_of(rect, outer_points[i]), Color{}));
        push_vertex(UiVertex::make(inner_points[i], uv_of(rect, inner_points[i]), Color{}));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t o0 = first + 2 * i;
        const std::uint32_t i0 = o0 + 1;
        const std::uint32_t o1 = first + 2 * ((i + 1) % n);
        const std::uint32_t i1 = o1 + 1;
        push_triangle(o0, o1, i1);
        push_triangle(i1, i0, o0);
    }
}

std::uint32_t UiDrawList::pending_triangles() const {
    return static_cast<std::uint32_t>(triangles.size()) - committed_triangles_;
}

void UiDrawList::commit(const CommandStyle& style) {
    const auto end = static_cast<std::uint32_t>(triangles.size());
    if (end == committed_triangles_) return;
    glm::vec2 lo{std::numeric_limits<float>::max()};
    glm::vec2 hi{std::numeric_limits<float>::lowest()};
    for (std::size_t v = first_pending_vertex_; v < vertices.size(); ++v) {
        lo = glm::min(lo, vertices[v].position);
        hi = glm::max(hi, vertices[v].position);
    }
    if (first_pending_vertex_ == vertices.size()) lo = hi = glm::vec2(0.0f);
    commands.push_back(UiDrawCommand{style.clip_bounds, UiRect{lo, hi - lo}, style.brush, style.texture,
                                     TriangleRange{committed_triangles_, end}, style.material, style.opacity,
                                     style.clipping_geometry, style.transform});
    committed_triangles_ = end;
    first_pending_vertex_ = static_cast<std::uint32_t>(vertices.size());
}

}  // namespace kelvane_ui
