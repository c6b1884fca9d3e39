#pragma once
// The geometry a 2D collider node carries, and its conversion into a shape
// of the 2D physics engine.
//
// Saved form: a region with a U32 "Id" (the variant's position) and a region
// "0" holding the record's fields; an unknown id is refused with
// "Unknown ID for type `ColliderShape`: `8`". Reading puts the variant's
// default record in place before its fields are read, so a missing field
// leaves the default in place.
//
// Conversion: the primitives go to the engine as they are, except that one
// the engine cannot take (a size that is zero, negative or not finite, a
// collinear triangle, a segment of no length) converts to nothing.
// `Trimesh` and `Heightfield` keep their sources for validation and convert
// to nothing. `TileMap` converts to nothing too: its triangles come from a
// tile map node, and the engine has no such node kind yet.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::dim2::collider {

// A scene node that supplies geometry.
struct GeometrySource {
    node::NodeHandle handle;
    bool operator==(const GeometrySource&) const = default;
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

struct BallShape {
    float radius = 0.5f;
    bool operator==(const BallShape&) const = default;
};
struct CuboidShape {
    glm::vec2 half_extents{0.5f};
    bool operator==(const CuboidShape&) const = default;
};
struct CapsuleShape {
    glm::vec2 begin{0.0f};
    glm::vec2 end{0.0f, 1.0f};
    float radius = 0.5f;
    bool operator==(const CapsuleShape&) const = default;
};
struct SegmentShape {
    glm::vec2 begin{0.0f};
    glm::vec2 end{0.0f, 1.0f};
    bool operator==(const SegmentShape&) const = default;
};
struct TriangleShape {
    glm::vec2 a{0.0f};
    glm::vec2 b{1.0f, 0.0f};
    glm::vec2 c{0.0f, 1.0f};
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
struct TileMapShape {
    GeometrySource tile_map;
    kelvane_core::sstorage::ImmutableString layer_name;
    bool operator==(const TileMapShape&) const = default;
};

// The variants in id order.
using ColliderShape = std::variant<BallShape, CuboidShape, CapsuleShape, SegmentShape, TriangleShape,
                                   TrimeshShape, HeightfieldShape, TileMapShape>;

inline constexpr std::uint32_t collider_shape_variant_count = std::variant_size_v<ColliderShape>;

kelvane_core::visitor::VisitResult visit_collider_shape(ColliderShape& shape, std::string_view name,
                                                        kelvane_core::visitor::Visitor& visitor);

// The engine's shape for `shape`, or nothing when it cannot take it.
std::optional<physics::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape);

// Shapes a body can only hold while it does not move by itself.
inline bool cannot_be_dynamic(const ColliderShape& shape) {
    return std::holds_alternative<TrimeshShape>(shape) || std::holds_alternative<HeightfieldShape>(shape);
}

std::string debug_text(const ColliderShape& shape);

KELVANE_REFLECT_OPAQUE(ColliderShape, "kelvane_impl::scene::dim2::collider::ColliderShape", "kelvane-impl",
                       type_doc(" Possible collider shapes."))

}  // namespace kelvane_impl::scene::dim2::collider

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::dim2::collider::ColliderShape> {
    static VisitResult visit(kelvane_impl::scene::dim2::collider::ColliderShape& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::dim2::collider::visit_collider_shape(value, name, visitor);
    }
};

}  // namespace kelvane_core::visitor
