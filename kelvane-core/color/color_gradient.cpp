#include "kelvane-core/color/color_gradient.hpp"

#include <algorithm>

#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_core::color_gradient {

void ColorGradient::add_point(GradientPoint point) {
    points.push_back(point);
    std::ranges::stable_sort(
        points, [](const GradientPoint& a, const GradientPoint& b) { return a.location < b.location; });
}

Color ColorGradient::get_color(float t) const {
    if (points.empty()) return Color{};
    if (points.size() == 1) return points.front().color;
    const GradientPoint& first = points.front();
    const GradientPoint& last = points.back();
    if (t <= first.location) return first.color;
    if (t >= last.location) return last.color;
    std::size_t i = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].location <= t) i = k;
    }
    // t < last.location, so the stop after i exists.
    const GradientPoint& from = points[i];
    const GradientPoint& to = points[std::min(i + 1, points.size() - 1)];
    return from.color.lerp(to.color, (t - from.location) / (to.location - from.location));
}

VisitResult GradientPoint::visit(std::string_view region_name, Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(location, "Location", visitor); !r) return r;
    return kv::visit(color, "Color", visitor);
}

VisitResult ColorGradient::visit(std::string_view region_name, Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(points, "Points", visitor);
}

}  // namespace kelvane_core::color_gradient
