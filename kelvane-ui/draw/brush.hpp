#pragma once
// How a command fills its triangles: one colour, or a linear or radial
// gradient laid out over the command's bounds (positions in the unit square
// of those bounds). The kinds are numbered 0, 1, 2 in this order: the
// renderer hands that number to the widget shader.

#include <cstdint>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"

namespace kelvane_ui {

using kelvane_core::color::Color;

struct GradientPoint {
    float stop = 0.0f;
    Color color;

    friend bool operator==(const GradientPoint&, const GradientPoint&) = default;
};

namespace brush {

struct Solid {
    Color color;
    friend bool operator==(const Solid&, const Solid&) = default;
};

struct LinearGradient {
    glm::vec2 from{0.0f};
    glm::vec2 to{1.0f, 0.0f};
    std::vector<GradientPoint> stops;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct RadialGradient {
    glm::vec2 center{0.5f};
    std::vector<GradientPoint> stops;
    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

}  // namespace brush

using Brush = std::variant<brush::Solid, brush::LinearGradient, brush::RadialGradient>;

inline Brush solid(Color color) {
    return brush::Solid{color};
}
inline Brush solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return brush::Solid{Color{r, g, b, a}};
}

// 0 solid, 1 linear gradient, 2 radial gradient.
inline std::int32_t brush_type(const Brush& brush) {
    return static_cast<std::int32_t>(brush.index());
}

// The colour of a solid brush; none for gradients.
inline const Color* solid_color(const Brush& brush) {
    const auto* s = std::get_if<brush::Solid>(&brush);
    return s ? &s->color : nullptr;
}

}  // namespace kelvane_ui
