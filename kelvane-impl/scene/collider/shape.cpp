#include "kelvane-impl/scene/collider/shape.hpp"

#include <cmath>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/terrain/heightfield.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"

namespace kelvane_impl::scene::collider {

namespace kv = kelvane_core::visitor;
namespace np = graph::physics;

namespace {

kv::VisitResult visit_source(GeometrySource& source, std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(source.handle, "Handle", visitor);
}

struct VisitRecord {
    kv::Visitor& visitor;
    kv::VisitResult operator()(BallShape& s) const { return kv::visit(s.radius, "Radius", visitor); }
    kv::VisitResult operator()(CylinderShape& s) const { return height_and_radius(s.half_height, s.radius); }
    kv::VisitResult operator()(ConeShape& s) const { return height_and_radius(s.half_height, s.radius); }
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
    kv::VisitResult operator()(TrimeshShape& s) const {
        std::vector<node::NodeHandle> handles;
        for (const GeometrySource& source : s.sources) handles.push_back(source.handle);
        if (auto r = kv::visit(handles, "Sources", visitor); !r) return r;
        if (visitor.is_reading()) {
            s.sources.clear();
            for (node::NodeHandle handle : handles) s.sources.push_back({handle});
        }
        return {};
    }
    kv::VisitResult operator()(HeightfieldShape& s) const {
        return visit_source(s.geometry_source, "GeometrySource", visitor);
    }
    kv::VisitResult operator()(ConvexPolyhedronShape& s) const {
        return visit_source(s.geometry_source, "GeometrySource", visitor);
    }
    kv::VisitResult height_and_radius(float& half_height, float& radius) const {
        if (auto r = kv::visit(half_height, "HalfHeight", visitor); !r) return r;
        return kv::visit(radius, "Radius", visitor);
    }
};

template <std::size_t... I>
ColliderShape default_of(std::uint32_t id, std::index_sequence<I...>) {
    ColliderShape shape;
    ((id == I ? (shape = ColliderShape(std::in_place_index<I>), 0) : 0), ...);
    return shape;
}

// A size the engine can build a shape from: finite and above zero. A
// negative zero is zero.
bool usable(float size) {
    return std::isfinite(size) && size > 0.0f;
}
bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct IntoNative {
    std::optional<np::NativeShape> operator()(const BallShape& s) const {
        if (!usable(s.radius)) return std::nullopt;
        return np::BallShape{s.radius};
    }
    std::optional<np::NativeShape> operator()(const CylinderShape& s) const {
        if (!usable(s.half_height) || !usable(s.radius)) return std::nullopt;
        return np::CylinderShape{s.half_height, s.radius};
    }
    std::optional<np::NativeShape> operator()(const ConeShape& s) const {
        if (!usable(s.half_height) || !usable(s.radius)) return std::nullopt;
        return np::ConeShape{s.half_height, s.radius};
    }
    std::optional<np::NativeShape> operator()(const CuboidShape& s) const {
        const glm::vec3 h = s.half_extents;
        if (!usable(h.x) || !usable(h.y) || !usable(h.z)) return std::nullopt;
        return np::CuboidShape{h};
    }
    std::optional<np::NativeShape> operator()(const CapsuleShape& s) const {
        if (!usable(s.radius) || !finite(s.begin) || !finite(s.end)) return std::nullopt;
        return np::CapsuleShape{s.begin, s.end, s.radius};
    }
    std::optional<np::NativeShape> operator()(const SegmentShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const TriangleShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const TrimeshShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const HeightfieldShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const ConvexPolyhedronShape&) const { return std::nullopt; }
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
    return std::visit(VisitRecord{visitor}, shape);
}

std::optional<np::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape) {
    return std::visit(IntoNative{}, shape);
}

std::optional<np::NativeShape> collider_shape_into_native_shape(const ColliderShape& shape,
                                                                const graph::NodePool& nodes) {
    const auto* heightfield = std::get_if<HeightfieldShape>(&shape);
    if (heightfield == nullptr) return collider_shape_into_native_shape(shape);
    auto source = nodes.try_borrow(heightfield->geometry_source.handle);
    if (!source) return std::nullopt;
    const auto* terrain = (*source)->cast<terrain::Terrain>();
    if (terrain == nullptr) return std::nullopt;
    std::optional<terrain::Heightfield> field =
        terrain::heightfield_of(*terrain, terrain->base.local_transform().local_scale().get());
    if (!field) return std::nullopt;
    return terrain::solid_cells_trimesh(*field);
}

std::string debug_text(const ColliderShape& shape) {
    static constexpr std::string_view names[] = {"Ball",        "Cylinder",  "Cone",     "Cuboid",
                                                 "Capsule",     "Segment",   "Triangle", "Trimesh",
                                                 "Heightfield", "Polyhedron"};
    return std::string(names[shape.index()]);
}

}  // namespace kelvane_impl::scene::collider
