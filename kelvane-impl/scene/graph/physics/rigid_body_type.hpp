#pragma once
// What moves a rigid body, 3D or 2D; the native body is made of the same
// kind.
//
// Saved form: a region with a U32 "Id" (the variant's position below); an id
// of 4 or more is refused with "Unknown ID for type `RigidBodyType`: `4`".
// Debug text: the variant's name. The reflected type name is the one scene
// files and editors have always known it by, under the rigid body's module.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"

namespace kelvane_impl::scene::graph::physics {

enum class RigidBodyType : std::uint32_t {
    Dynamic = 0,                 // moved by forces, contacts and gravity
    Static = 1,                  // fixed, never moves
    KinematicPositionBased = 2,  // moved by setting its next position
    KinematicVelocityBased = 3,  // moved by its velocities
};

inline constexpr std::array<std::string_view, 4> rigid_body_type_names{
    "Dynamic", "Static", "KinematicPositionBased", "KinematicVelocityBased"};

inline std::string debug_text(const RigidBodyType& kind) {
    const auto id = static_cast<std::uint32_t>(kind);
    return id < rigid_body_type_names.size() ? std::string(rigid_body_type_names[id]) : std::to_string(id);
}

KELVANE_REFLECT_OPAQUE(RigidBodyType, "kelvane_impl::scene::rigidbody::RigidBodyType", "kelvane-impl")

}  // namespace kelvane_impl::scene::graph::physics

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::graph::physics::RigidBodyType> {
    static VisitResult visit(kelvane_impl::scene::graph::physics::RigidBodyType& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(
            value, "RigidBodyType", kelvane_impl::scene::graph::physics::rigid_body_type_names.size(), name,
            visitor);
    }
};

}  // namespace kelvane_core::visitor
