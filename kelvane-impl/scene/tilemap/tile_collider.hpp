#pragma once
// What a tile offers to collision in one collider layer of its tile set:
// nothing, its whole square, or a custom triangle mesh kept in a resource
// (`CustomTileCollider`) that any number of tiles share. The tile map
// collider shape turns a layer of a whole tile map into one triangle mesh by
// calling `build_collider_shape` once per tile; it only ever appends.
//
// Custom colliders are drawn in tile units: (0, 0) is the tile's corner at
// its cell position and (1, 1) the opposite corner; nothing keeps vertices
// inside that square.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-math/triangle.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::tilemap::tile_collider {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_math::TriangleDefinition;
using kelvane_resource::Uuid;

class CustomTileCollider final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path =
        "kelvane_impl::scene::tilemap::tile_collider::CustomTileCollider";
    static Uuid data_type_uuid();

    std::vector<glm::vec2> vertices;
    std::vector<TriangleDefinition> triangles;
    // Set once a triangle naming a vertex past `vertices` has been reported,
    // so that a map full of tiles sharing the collider logs it once.
    bool reported_bad_triangle = false;

    // "Vertices" then "Triangles", each list emptied before it is read.
    VisitResult visit(std::string_view name, Visitor& visitor) override;
    // Custom colliders live inside tile sets and scenes; writing one to a
    // path on request is still possible (text form, root "CustomTileCollider").
    bool can_be_saved() const override { return false; }
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    friend bool operator==(const CustomTileCollider& a, const CustomTileCollider& b) {
        return a.vertices == b.vertices && a.triangles == b.triangles;
    }
};

// Every vertex as "(x, y)", then every triangle as "[a, b, c]", one blank
// between items: "(0, 0) (1, 0) (1, 1) (0, 1) [0, 1, 2] [0, 2, 3]". Numbers in
// plain decimal with the fewest digits that read back to the same float.
std::string display_text(const CustomTileCollider& collider);

KELVANE_REFLECT(
    CustomTileCollider, "kelvane_impl::scene::tilemap::tile_collider::CustomTileCollider", "kelvane-impl",
    type_doc(
        " Triangle data for a tile collider arranged in rectangle from (0,0) to (1,1). Custom tile colliders "
        "can be converted to and from strings, where the strings contain 2D vertex positions and triangle "
        "index triples. A group of two numbers is taken to be a 2D vertex position while a group of three "
        "numbers is taken to be an index triple, and the numbers are therefore parsed as ints. For example, "
        "\"0,0 1,1 1,0 0,1,2\" would be a valid string for a custom tile collider. The commas (,) are used "
        "to connect two numbers as being part of the same group. Any other characters are ignored, so this "
        "would also be accepted: \"(0,0) (1,1) (1,0) \\[0,1,2\\]\"."),
    KELVANE_FIELD(
        vertices,
        doc(" The vertices of the triangles, with the boundaries of the tile being between (0,0) and "
            "(1,1).")),
    KELVANE_FIELD(triangles, doc(" The indices of the vertices of each triangle")))

using CustomTileColliderResource = kelvane_resource::Resource<CustomTileCollider>;

namespace collider_case {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Rectangle {
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
// A new custom case starts with an embedded, empty collider of its own.
struct Custom {
    CustomTileColliderResource value =
        CustomTileColliderResource::new_embedded(std::make_unique<CustomTileCollider>());
    friend bool operator==(const Custom&, const Custom&) = default;
};
struct Mesh {
    friend bool operator==(const Mesh&, const Mesh&) = default;
};
}  // namespace collider_case

// Stored as "Id" (0 None, 1 Rectangle, 2 Custom, 3 Mesh) and, for Custom, the
// resource reference under "0". Copies of a Custom collider share the
// resource.
struct TileCollider : std::variant<collider_case::None, collider_case::Rectangle, collider_case::Custom,
                                   collider_case::Mesh> {
    using variant::variant;
    VisitResult visit(std::string_view name, Visitor& visitor);
};

// "None", "Rectangle", "Mesh", "Custom(<text form>)" or "Custom(unloaded)";
// takes the custom collider's lock.
std::string debug_text(const TileCollider& collider);

KELVANE_REFLECT_ENUM(TileCollider, "kelvane_impl::scene::tilemap::tile_collider::TileCollider",
                     "kelvane-impl", type_doc(" Supported collider types for tiles."),
                     KELVANE_CASE(None, collider_case::None),
                     KELVANE_CASE(Rectangle, collider_case::Rectangle),
                     KELVANE_CASE(Custom, collider_case::Custom, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Mesh, collider_case::Mesh))

// Appends the tile's triangles to the shape's lists: the tile-space points
// `position` + corner (z = 0 for the corners) carried by `transform` (divided
// by w unless w is exactly 0), and triangles indexing into `vertices` as it
// grows. None and Mesh add nothing; a custom collider that is not loaded adds
// nothing; a custom triangle naming a vertex the collider does not have is
// left out (and reported once per collider) rather than index a point of
// another tile. The caller keeps the shape below 2^32 points; a tile that
// would pass that is left out whole.
void build_collider_shape(const TileCollider& collider, const glm::mat4& transform, glm::vec3 position,
                          std::vector<glm::vec2>& vertices, std::vector<TriangleDefinition>& triangles);

}  // namespace kelvane_impl::scene::tilemap::tile_collider
