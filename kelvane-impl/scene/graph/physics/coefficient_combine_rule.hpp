#pragma once
// How the friction or the restitution of the two colliders of a contact
// become one coefficient. When the two colliders name different rules the
// one with the larger id wins, so `Max` beats `Average` whichever collider
// holds it.
//
// Saved form: a region with a U32 "Id" (the variant's position below); an id
// of 5 or more is refused with "Unknown ID for type
// `CoefficientCombineRule`: `5`". Debug text: the variant's name.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"

namespace kelvane_impl::scene::graph::physics {

enum class CoefficientCombineRule : std::uint32_t {
    Average = 0,     // mean of the two
    Min = 1,         // smaller one
    Multiply = 2,    // product
    Max = 3,         // larger one
    ClampedSum = 4,  // sum, kept within [0, 1]
};

inline constexpr std::array<std::string_view, 5> coefficient_combine_rule_names{"Average", "Min", "Multiply",
                                                                                "Max", "ClampedSum"};

inline std::string debug_text(const CoefficientCombineRule& rule) {
    const auto id = static_cast<std::uint32_t>(rule);
    return id < coefficient_combine_rule_names.size() ? std::string(coefficient_combine_rule_names[id])
                                                      : std::to_string(id);
}

// The coefficient of a contact between a collider with coefficient `a` and
// rule `a_rule` and one with `b` and `b_rule`.
inline float combine_coefficients(float a, CoefficientCombineRule a_rule, float b,
                                  CoefficientCombineRule b_rule) {
    switch (std::max(a_rule, b_rule)) {
        case CoefficientCombineRule::Average:
            return (a + b) / 2.0f;
        case CoefficientCombineRule::Min:
            return std::min(a, b);
        case CoefficientCombineRule::Multiply:
            return a * b;
        case CoefficientCombineRule::Max:
            return std::max(a, b);
        case CoefficientCombineRule::ClampedSum:
            return std::clamp(a + b, 0.0f, 1.0f);
    }
    return (a + b) / 2.0f;
}

KELVANE_REFLECT_OPAQUE(
    CoefficientCombineRule, "kelvane_impl::scene::graph::physics::CoefficientCombineRule", "kelvane-impl",
    type_doc(
        " Rules used to combine two coefficients. This is used to determine the effective restitution and "
        "friction coefficients for a contact between two colliders. Each collider has its combination rule "
        "of type `CoefficientCombineRule`, the rule actually used is given by "
        "`max(first_combine_rule, second_combine_rule)`."))

}  // namespace kelvane_impl::scene::graph::physics

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::graph::physics::CoefficientCombineRule> {
    static VisitResult visit(kelvane_impl::scene::graph::physics::CoefficientCombineRule& value,
                             std::string_view name, Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(
            value, "CoefficientCombineRule",
            kelvane_impl::scene::graph::physics::coefficient_combine_rule_names.size(), name, visitor);
    }
};

}  // namespace kelvane_core::visitor
