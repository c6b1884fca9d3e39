#include "kelvane-impl/scene/dim2/collider/shape.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"

namespace kelvane_impl::scene::dim2::collider {

namespace kv = kelvane_core::visitor;
namespace np = dim2::physics;

kv::VisitResult GeometrySource::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(handle, "0", visitor);
}

namespace {

struct VisitRecord {
    kv::Visitor& visitor;
    kv::VisitResult operator()(BallShape& s) const { return kv::visit(s.radius, "Radius", visitor); }
    kv::VisitResult operator()(CuboidShape& s) const {
        return kv::visit(s.half_extents, "HalfExtents", visitor);
    }
    kv::VisitResult operator()(CapsuleShape& s) const {
        if (auto r = kv::visit(s.begin, "Begin", visitor); !r) return r;
        if (auto r = kv::visit(s.end, "End", visitor); !r) return r;
        return kv::visit(s.radius, "Radius", visitor);
    }
    kv::VisitResult operator()(SegmentShape& s) const {
        if (auto r = kv::visit(s.begin, "Begin", visitor); !r) return r;
        return kv::visit(s.end, "End", visitor);
    }
    kv::VisitResult operator()(TriangleShape& s) const {
        if (auto r = kv::visit(s.a, "A", visitor); !r) return r;
        if (auto r = kv::visit(s.b, "B", visitor); !r) return r;
        return kv::visit(s.c, "C", visitor);
    }
    kv::VisitResult operator()(TrimeshShape& s) const { return kv::visit(s.sources, "Sources", visitor); }
    kv::VisitResult operator()(HeightfieldShape& s) const {
        return s.geometry_source.visit("GeometrySource", visitor);
    }
    kv::VisitResult operator()(TileMapShape& s) const {
        if (auto r = s.tile_map.visit("TileMap", visitor); !r) return r;
        return kv::visit(s.layer_name, "LayerName", visitor);
    }
};

template <std::size_t... I>
ColliderShape default_of(std::uint32_t id, std::index_sequence<I...>) {
    ColliderShape shape;
    ((id == I ? (shape = ColliderShape(std::in_place_index<I>), 0) : 0), ...);
    return shape;
}

bool usable(float size) {
    return std::isfinite(size) && size > 0.0f;
}
bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

struct IntoNative {
    std::optional<np::NativeShape> operator()(const BallShape& s) const {
        if (!usable(s.radius)) return std::nullopt;
        return np::BallShape{s.radius};
    }
    std::optional<np::NativeShape> operator()(const CuboidShape& s) const {
        if (!np::usable_box(s.half_extents)) return std::nullopt;
        return np::CuboidShape{s.half_extents};
    }
    std::optional<np::NativeShape> operator()(const CapsuleShape& s) const {
        if (!usable(s.radius) || !finite(s.begin) || !finite(s.end)) return std::nullopt;
        return np::CapsuleShape{s.begin, s.end, s.radius};
    }
    std::optional<np::NativeShape> operator()(const SegmentShape& s) const {
        if (!finite(s.begin) || !finite(s.end) || s.begin == s.end) return std::nullopt;
        return np::SegmentShape{s.begin, s.end};
    }
    std::optional<np::NativeShape> operator()(const TriangleShape& s) const {
        if (!np::usable_triangle(s.a, s.b, s.c)) return std::nullopt;
        return np::TriangleShape{s.a, s.b, s.c};
    }
    std::optional<np::NativeShape> operator()(const TrimeshShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const HeightfieldShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const TileMapShape&) const { return std::nullopt; }
};

}  // namespace

kv::VisitResult visit_collider_shape(ColliderShape& shape, std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(shape.index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= collider_shape_variant_count) {
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `ColliderShape`: `{}`", id)));
        }
        shape = default_of(id, std::make_index_sequence<collider_shape_variant_count>{});
    }
    auto record = visitor.enter_region("0");
    if (!record) return kv::fail(std::move(record.error()));
    return std::visit(VisitRecord{visitor}, shape);
}

std::optional<np::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape) {
    return std::visit(IntoNative{}, shape);
}

namespace {

// The tile map shape's triangle mesh; see the header.
std::optional<np::NativeShape> tile_map_into_native_shape(const TileMapShape& shape,
                                                          const glm::mat4& collider_inverse,
                                                          const graph::NodePool& nodes) {
    namespace tm = tilemap;
    auto found = nodes.try_borrow(shape.tile_map.handle);
    if (!found) return std::nullopt;
    const auto* tile_map =
        (**found)->query_component_ref(kelvane_core::reflect::type_id_of<tm::TileMap>).get<tm::TileMap>();
    if (tile_map == nullptr || !tile_map->tile_set.get()) return std::nullopt;
    const auto set_guard = tile_map->tile_set.get()->untyped.lock();
    if (!set_guard->state.is_ok()) return std::nullopt;
    const auto* tile_set = dynamic_cast<const tm::tileset::TileSet*>(set_guard->state.data());
    if (tile_set == nullptr) return std::nullopt;

    // Grid space is mirrored along x (the tile map transform), then sized
    // by the tile scale.
    const glm::vec2 scale = tile_map->tile_scale.get();
    const glm::mat4 transform = collider_inverse * tile_map->base.global_transform *
                                glm::scale(glm::mat4(1.0f), glm::vec3(-scale.x, scale.y, 1.0f));
    std::vector<glm::vec2> vertices;
    std::vector<kelvane_math::TriangleDefinition> triangles;
    const auto layer =
        std::find_if(tile_set->colliders.begin(), tile_set->colliders.end(),
                     [&](const auto& candidate) { return candidate.name == shape.layer_name; });
    if (layer == tile_set->colliders.end()) return std::nullopt;
    const kelvane_core::uuid::Uuid layer_uuid = layer->uuid;

    if (!tile_map->tiles.get()) return std::nullopt;
    const auto data_guard = tile_map->tiles.get()->untyped.lock();
    if (!data_guard->state.is_ok()) return std::nullopt;
    const auto* map_data = dynamic_cast<const tm::data::TileMapData*>(data_guard->state.data());
    if (map_data == nullptr) return std::nullopt;
    tm::data::TileMapDataIterator cells = map_data->iter();
    while (auto cell = cells.next()) {
        const tm::tileset::TileData* tile = tile_set->get_tile_data(cell->second.widen());
        if (tile == nullptr) continue;
        const auto collider = tile->colliders.find(layer_uuid);
        if (collider == tile->colliders.end()) continue;
        const glm::vec3 position(static_cast<float>(cell->first.x), static_cast<float>(cell->first.y), 0.0f);
        tm::tile_collider::build_collider_shape(collider->second, transform, position, vertices, triangles);
    }
    // Box2D takes no mesh without a usable triangle.
    const bool usable = std::any_of(triangles.begin(), triangles.end(), [&](const auto& t) {
        return np::usable_triangle(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
    });
    if (!usable) return std::nullopt;
    np::TrimeshShape mesh{std::move(vertices), {}};
    mesh.indices.reserve(triangles.size() * 3);
    for (const auto& t : triangles)
        mesh.indices.insert(mesh.indices.end(), t.indices.begin(), t.indices.end());
    return mesh;
}

}  // namespace

std::optional<np::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape,
                                                                const glm::mat4& collider_inverse,
                                                                const graph::NodePool& nodes) {
    if (const auto* tile_map = std::get_if<TileMapShape>(&shape))
        return tile_map_into_native_shape(*tile_map, collider_inverse, nodes);
    return collider_shape_into_native_shape(shape);
}

std::string debug_text(const ColliderShape& shape) {
    static constexpr std::string_view names[] = {"Ball",     "Cuboid",  "Capsule",     "Segment",
                                                 "Triangle", "Trimesh", "Heightfield", "TileMap"};
    return std::string(names[shape.index()]);
}

}  // namespace kelvane_impl::scene::dim2::collider
