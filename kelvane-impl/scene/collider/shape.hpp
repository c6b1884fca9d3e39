#pragma once
// The geometry a 3D collider node carries, and its conversion into a shape
// of the physics engine.
//
// Saved form: a region with a U32 "Id" (the variant's position) followed by
// the record's fields; an unknown id is refused with
// "Unknown ID for type `ColliderShape`: `10`". Reading puts the variant's
// default record in place before its fields are read.
//
// Conversion: the primitives go to the engine as they are, except that a
// size the engine cannot take (zero, negative or not finite) converts to
// nothing. `Heightfield` reads its terrain node from the scene's node pool
// and becomes a static triangle mesh of the terrain's solid cells (see
// terrain/heightfield.hpp); without the pool, or when its source is no
// terrain, it converts to nothing. `Segment`, `Triangle`, `Trimesh` and
// `Polyhedron` take geometry the engine's sets cannot yet hold from these
// nodes, and convert to nothing for now.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::collider {

struct GeometrySource {
    node::NodeHandle handle;
    bool operator==(const GeometrySource&) const = default;
};

struct BallShape {
    float radius = 0.5f;
    bool operator==(const BallShape&) const = default;
};
struct CylinderShape {
    float half_height = 0.5f;
    float radius = 0.5f;
    bool operator==(const CylinderShape&) const = default;
};
struct ConeShape {
    float half_height = 0.5f;
    float radius = 0.5f;
    bool operator==(const ConeShape&) const = default;
};
struct CuboidShape {
    glm::vec3 half_extents{0.5f};
    bool operator==(const CuboidShape&) const = default;
};
struct CapsuleShape {
    glm::vec3 begin{0.0f};
    glm::vec3 end{0.0f, 1.0f, 0.0f};
    float radius = 0.5f;
    bool operator==(const CapsuleShape&) const = default;
};
struct SegmentShape {
    glm::vec3 begin{0.0f};
    glm::vec3 end{0.0f, 1.0f, 0.0f};
    bool operator==(const SegmentShape&) const = default;
};
struct TriangleShape {
    glm::vec3 a{0.0f};
    glm::vec3 b{1.0f, 0.0f, 0.0f};
    glm::vec3 c{0.0f, 0.0f, 1.0f};
    bool operator==(const TriangleShape&) const = default;
};
struct TrimeshShape {
    std::vector<GeometrySource> sources;
    bool operator==(const TrimeshShape&) const = default;
};
struct HeightfieldShape {
    GeometrySource geometry_source;
    bool operator==(const HeightfieldShape&) const = default;
};
struct ConvexPolyhedronShape {
    GeometrySource geometry_source;
    bool operator==(const ConvexPolyhedronShape&) const = default;
};

// The variants in id order.
using ColliderShape =
    std::variant<BallShape, CylinderShape, ConeShape, CuboidShape, CapsuleShape, SegmentShape, TriangleShape,
                 TrimeshShape, HeightfieldShape, ConvexPolyhedronShape>;

inline constexpr std::uint32_t collider_shape_variant_count = std::variant_size_v<ColliderShape>;

kelvane_core::visitor::VisitResult visit_collider_shape(ColliderShape& shape, std::string_view name,
                                                        kelvane_core::visitor::Visitor& visitor);

// The engine's shape for `shape`, or nothing when it cannot take it.
std::optional<graph::physics::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape);
// The same, resolving the nodes a shape takes its geometry from.
std::optional<graph::physics::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape,
                                                                            const graph::NodePool& nodes);

std::string debug_text(const ColliderShape& shape);

KELVANE_REFLECT_OPAQUE(ColliderShape, "kelvane_impl::scene::collider::ColliderShape", "kelvane-impl")

}  // namespace kelvane_impl::scene::collider

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::collider::ColliderShape> {
    static VisitResult visit(kelvane_impl::scene::collider::ColliderShape& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::collider::visit_collider_shape(value, name, visitor);
    }
};

}  // namespace kelvane_core::visitor
