#pragma once
// Small geometric records of meshes and nodes: a triangle of three vertex
// indices in winding order, and an angle turning smoothly towards a target.

#include <array>
#include <cstdint>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_math {

struct TriangleDefinition {
    std::array<std::uint32_t, 3> indices{};

    std::uint32_t& operator[](std::size_t i) { return indices[i]; }
    std::uint32_t operator[](std::size_t i) const { return indices[i]; }

    // "A", "B", "C" inside a region under the owner's name.
    kelvane_core::visitor::VisitResult visit(std::string_view region_name,
                                             kelvane_core::visitor::Visitor& visitor);

    friend bool operator==(const TriangleDefinition&, const TriangleDefinition&) = default;
};

KELVANE_REFLECT(TriangleDefinition, "kelvane_math::TriangleDefinition", "kelvane-core",
                KELVANE_FIELD_AS(indices, "0"))

struct SmoothAngle {
    float angle = 0.0f;
    float target = 0.0f;
    float speed = 0.0f;

    friend bool operator==(const SmoothAngle&, const SmoothAngle&) = default;
};

KELVANE_REFLECT(SmoothAngle, "kelvane_math::SmoothAngle", "kelvane-core", KELVANE_FIELD(angle),
                KELVANE_FIELD(target), KELVANE_FIELD(speed))

}  // namespace kelvane_math
