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
// to nothing. `TileMap` builds one triangle mesh from the colliders that the
// tiles of a tile map node have on one collider layer of its tile set, in
// the collider's frame; it needs the scene, so only the conversion that is
// given the node pool builds it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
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

// The engine's shape for `shape`, or nothing when it cannot take it. A tile
// map shape converts to nothing here.
std::optional<physics::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape);
// The same with the scene at hand: `collider_inverse` is the inverse of the
// collider node's rigid global transform (scale removed). A tile map shape
// gives nothing when its handle names no tile map, the tile set or data is
// not loaded, no collider layer has its layer name, or no tile has a
// collider on that layer. It holds the tile set's lock, then the data's, and
// releases both before it returns.
std::optional<physics::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape,
                                                                     const glm::mat4& collider_inverse,
                                                                     const graph::NodePool& nodes);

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
