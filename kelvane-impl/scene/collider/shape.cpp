#include "kelvane-impl/scene/collider/shape.hpp"

#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/graph/physics/decomposition.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/terrain/heightfield.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"
#include "kelvane-impl/utils/raw_mesh_builder.hpp"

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
    // The node-sourced shapes need the scene's nodes: see the other overload.
    std::optional<np::NativeShape> operator()(const TriangleShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const TrimeshShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const HeightfieldShape&) const { return std::nullopt; }
    std::optional<np::NativeShape> operator()(const ConvexPolyhedronShape&) const { return std::nullopt; }
};

// One source's triangles into the shared builder, each corner carried by
// `into_collider` (the inverse collider pose × the mesh's world matrix).
void gather_mesh(const mesh::Mesh& source, const glm::mat4& into_collider,
                 utils::RawMeshBuilder<utils::RawVertex>& builder) {
    for (const mesh::surface::Surface& surface : source.surfaces()) {
        auto locked = mesh::lock_loaded(*surface.data);
        if (!locked) continue;
        const mesh::buffer::VertexBuffer& vertices = locked->data.vertex_buffer;
        auto position = vertices.place_of<glm::vec3>(mesh::buffer::VertexAttributeUsage::Position);
        if (!position) continue;
        for (const kelvane_math::TriangleDefinition& triangle : locked->data.geometry_buffer.triangles()) {
            std::array<utils::RawVertex, 3> corners;
            bool whole = true;
            for (std::size_t k = 0; k < 3 && whole; ++k) {
                // Surface data keeps its indices inside its vertices; a
                // triangle that does not is skipped whole, never half.
                std::optional<mesh::buffer::VertexViewRef> vertex = vertices.get(triangle.indices[k]);
                if (!vertex) {
                    whole = false;
                    break;
                }
                const glm::vec4 p = into_collider * glm::vec4(vertex->read_at(*position), 1.0f);
                const glm::vec3 q = p.w != 0.0f ? glm::vec3(p) / p.w : glm::vec3(p);
                corners[k] = utils::RawVertex{q.x, q.y, q.z};
            }
            if (!whole) continue;
            for (const utils::RawVertex& corner : corners) builder.insert(corner);
        }
    }
}

// Every source's triangles in the collider's frame, welded.
utils::RawMesh<utils::RawVertex> gather(std::span<const GeometrySource> sources,
                                        const glm::mat4& inverse_transform, const graph::NodePool& nodes) {
    utils::RawMeshBuilder<utils::RawVertex> builder(0, 0);
    for (const GeometrySource& source : sources) {
        auto found = nodes.try_borrow(source.handle);
        if (!found) continue;
        const auto* source_mesh =
            (**found)->query_component_ref(kelvane_core::reflect::type_id_of<mesh::Mesh>).get<mesh::Mesh>();
        if (source_mesh == nullptr) continue;
        gather_mesh(*source_mesh, inverse_transform * (*found)->base().global_transform, builder);
    }
    return std::move(builder).build();
}

std::vector<glm::vec3> positions_of(const utils::RawMesh<utils::RawVertex>& mesh) {
    std::vector<glm::vec3> positions;
    positions.reserve(mesh.vertices.size());
    for (const utils::RawVertex& v : mesh.vertices) positions.emplace_back(v.x, v.y, v.z);
    return positions;
}
std::vector<std::uint32_t> indices_of(const utils::RawMesh<utils::RawVertex>& mesh) {
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * mesh.triangles.size());
    for (const kelvane_math::TriangleDefinition& t : mesh.triangles)
        indices.insert(indices.end(), t.indices.begin(), t.indices.end());
    return indices;
}

std::optional<np::NativeShape> trimesh_of(const TrimeshShape& shape, const glm::mat4& inverse_transform,
                                          std::string_view owner_name, const graph::NodePool& nodes) {
    if (shape.sources.empty()) return std::nullopt;
    utils::RawMesh<utils::RawVertex> gathered = gather(shape.sources, inverse_transform, nodes);
    np::TrimeshShape native;
    if (gathered.triangles.empty()) {
        kelvane_core::log::Log::writeln(
            kelvane_core::log::MessageKind::Warning,
            fmt::format("Failed to create triangle mesh collider for {}, it has no vertices!", owner_name));
        native.vertices = {glm::vec3(0.0f)};
        native.indices = {0, 0, 0};
        return native;
    }
    native.vertices = positions_of(gathered);
    // A corner the engine cannot place refuses the whole mesh.
    for (glm::vec3 v : native.vertices) {
        if (!finite(v)) return std::nullopt;
    }
    native.indices = indices_of(gathered);
    return native;
}

std::optional<np::NativeShape> polyhedron_of(const ConvexPolyhedronShape& shape,
                                             const glm::mat4& inverse_transform,
                                             const graph::NodePool& nodes) {
    auto found = nodes.try_borrow(shape.geometry_source.handle);
    if (!found ||
        (**found)->query_component_ref(kelvane_core::reflect::type_id_of<mesh::Mesh>).get<mesh::Mesh>() ==
            nullptr)
        return std::nullopt;
    utils::RawMesh<utils::RawVertex> gathered =
        gather(std::span<const GeometrySource>(&shape.geometry_source, 1), inverse_transform, nodes);
    std::optional<np::ConvexHullsShape> parts =
        np::convex_decomposition(positions_of(gathered), indices_of(gathered));
    if (!parts) return std::nullopt;
    return std::move(*parts);
}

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
                                                                const glm::mat4& inverse_transform,
                                                                std::string_view owner_name,
                                                                const graph::NodePool& nodes) {
    if (const auto* trimesh = std::get_if<TrimeshShape>(&shape))
        return trimesh_of(*trimesh, inverse_transform, owner_name, nodes);
    if (const auto* polyhedron = std::get_if<ConvexPolyhedronShape>(&shape))
        return polyhedron_of(*polyhedron, inverse_transform, nodes);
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
