#pragma once
// A colour gradient: stops sorted by location, sampled by blending the two
// stops around a position. Particle systems sample it over their lifetime.

#include <string_view>
#include <vector>

#include "kelvane-core/color/color.hpp"

namespace kelvane_core::color_gradient {

using color::Color;
using visitor::Visitor;
using visitor::VisitResult;

struct GradientPoint {
    float location = 0.0f;
    Color color;

    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const GradientPoint&, const GradientPoint&) = default;
};

KELVANE_REFLECT(GradientPoint, "kelvane_core::color_gradient::GradientPoint", "kelvane-core",
                KELVANE_FIELD(location), KELVANE_FIELD(color))

struct ColorGradient {
    std::vector<GradientPoint> points;

    // Appends the point and keeps the stops ordered by location; a new point
    // goes after those already at its location.
    void add_point(GradientPoint point);
    // Opaque white without stops; the first or last stop's colour outside
    // them; else the blend of the two stops around t.
    Color get_color(float t) const;

    // A stored gradient keeps its stored order.
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const ColorGradient&, const ColorGradient&) = default;
};

KELVANE_REFLECT(ColorGradient, "kelvane_core::color_gradient::ColorGradient", "kelvane-core",
                KELVANE_FIELD(points))

}  // namespace kelvane_core::color_gradient
