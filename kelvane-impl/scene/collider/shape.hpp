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
// terrain, it converts to nothing. `Trimesh` welds the triangles of its
// mesh nodes' loaded surfaces, in the collider's frame (the collider's own
// scale plays no part, the meshes' does), into one static triangle mesh; when
// none is found it logs "Failed to create triangle mesh collider for {name},
// it has no vertices!" and stands as one degenerate triangle at the origin.
// `Polyhedron` gathers its one mesh node the same way and splits it into
// convex parts (graph/physics/decomposition.hpp). A shape built from nodes
// is a snapshot: it follows its sources only when converted again (a change
// of the collider's shape, or its native collider made anew). `Segment` and
// `Triangle` have no volume the engine's sets can hold and convert to
// nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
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
// `inverse_transform` is the inverse of the collider's pose without scale
// (the zero matrix when that has none); `owner_name` names the collider in
// the trimesh warning.
std::optional<graph::physics::NativeShape> collider_shape_into_native_shape(
    const ColliderShape& shape, const glm::mat4& inverse_transform, std::string_view owner_name,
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
