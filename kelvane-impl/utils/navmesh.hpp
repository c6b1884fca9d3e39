#pragma once
// A navigation mesh: the walkable surface of a scene as triangles over a list
// of corner positions, with two structures derived from them and kept beside
// them: an octree over the triangles and a path-finding graph with one graph
// vertex per triangle (at its centroid), linked across shared edges.
//
// What callers may rely on:
// - Every triangle index is below the number of vertices: making a navmesh
//   and loading one both check it, and a refused load leaves the navmesh as
//   it was.
// - Two triangles are graph neighbours exactly when one walks a shared edge
//   in the opposite direction of the other (consistent winding).
// - Only "Vertices" and "Triangles" are saved; the octree and the graph are
//   rebuilt from them.
// - The scene node keeps its navmesh in a `SharedNavmesh`; reflection of
//   that holder takes its lock exclusively for every call, reads included.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "common/panic.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sync/rw_lock.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-math/octree.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_impl::utils::astar {

struct VertexData {
    glm::vec3 position{0.0f};
    std::vector<std::uint32_t> neighbours;  // graph vertex indices, no duplicates, in the order found
    float g_penalty = 1.0f;

    friend bool operator==(const VertexData&, const VertexData&) = default;
};

template <class V>
struct Graph {
    std::vector<V> vertices;
    std::int32_t max_search_iterations = 1000;

    friend bool operator==(const Graph&, const Graph&) = default;
};

}  // namespace kelvane_impl::utils::astar

namespace kelvane_impl::utils::navmesh {

using kelvane_math::TriangleDefinition;

// A graph vertex standing for one triangle.
struct Vertex {
    std::size_t triangle_index = 0;
    astar::VertexData data;

    friend bool operator==(const Vertex&, const Vertex&) = default;
};

using NavmeshGraph = astar::Graph<Vertex>;

// The graph of the triangles: centroids ((a + b) + c) × 0.33333334, and
// neighbours across edges walked in opposite directions. Every index must be
// below the number of vertices.
NavmeshGraph make_graph(std::span<const TriangleDefinition> triangles, std::span<const glm::vec3> vertices);

// "Triangle 1 of the navigation mesh names vertex 7, but the mesh has 4
// vertices."
struct NavmeshError {
    std::size_t triangle = 0;
    std::uint32_t vertex = 0;
    std::size_t vertex_count = 0;

    std::string to_string() const;
    friend bool operator==(const NavmeshError&, const NavmeshError&) = default;
};

class Navmesh {
public:
    // No triangles, no vertices, an empty graph and an octree of one empty
    // leaf.
    Navmesh();

    // A navmesh of these lists, its graph and octree built; refused when a
    // triangle names a vertex that is not there.
    static std::expected<Navmesh, NavmeshError> make(std::vector<TriangleDefinition> triangles,
                                                     std::vector<glm::vec3> vertices);

    const std::vector<TriangleDefinition>& triangles() const { return triangles_; }
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const kelvane_math::Octree& octree() const { return octree_; }
    const NavmeshGraph& graph() const { return graph_; }

    // "Vertices" (a list of 3-vectors) and "Triangles" inside the region of
    // that name; reading builds new lists, checks them and rebuilds the
    // octree and the graph. A refused file leaves the navmesh whole.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

private:
    Navmesh(std::vector<TriangleDefinition> triangles, std::vector<glm::vec3> vertices);

    kelvane_math::Octree octree_;
    std::vector<TriangleDefinition> triangles_;
    std::vector<glm::vec3> vertices_;
    NavmeshGraph graph_;
};

// Reflected whole: no fields; set takes only a boxed Navmesh.
KELVANE_REFLECT_OPAQUE(Navmesh, "kelvane_impl::utils::navmesh::Navmesh", "kelvane-impl",
                       type_doc(" See module docs."))

// How the navigation mesh node keeps its navmesh.
using SharedNavmesh = std::shared_ptr<kelvane_core::sync::RwLock<Navmesh>>;

}  // namespace kelvane_impl::utils::navmesh

namespace kelvane_core::reflect {

// The shared holder answers for the navmesh inside, under its write lock.
template <>
struct Reflector<kelvane_impl::utils::navmesh::SharedNavmesh>
    : DefaultReflector<kelvane_impl::utils::navmesh::SharedNavmesh> {
    using Inner = kelvane_impl::utils::navmesh::Navmesh;
    using Holder = kelvane_impl::utils::navmesh::SharedNavmesh;

    static constexpr std::string_view type_name = Reflector<Inner>::type_name;
    static constexpr std::string_view doc = "";
    static constexpr std::string_view assembly_name = "kelvane-core";

    static void debug_text(Ref self, std::string& out) {
        auto guard = cast<Holder>(self)->write();
        reflect_vtable<Inner>.debug_text(Ref::of(*guard), out);
    }
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        auto guard = cast<Holder>(self)->write();
        return ReflectBox::make<Inner>(*guard);
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) {
        auto guard = cast<Holder>(self)->write();
        callback(AnyRef{&*guard, type_id_of<Inner>});
    }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) {
        auto guard = cast<Holder>(self)->write();
        callback(AnyMut{&*guard, type_id_of<Inner>});
    }
    static void as_reflect(Ref self, FunctionRef<void(Ref)> callback) {
        auto guard = cast<Holder>(self)->write();
        callback(Ref::of(*guard));
    }
    static void as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
        auto guard = cast<Holder>(self)->write();
        callback(Mut::of(*guard));
    }
    static std::expected<ReflectBox, ReflectBox> set(Mut self, ReflectBox value) {
        auto guard = cast<Holder>(self)->write();
        return reflect_vtable<Inner>.set(Mut::of(*guard), std::move(value));
    }
    // Moves the navmesh out of a holder nothing else shares.
    static AnyBox into_any(void* owned_self) {
        std::unique_ptr<Holder> holder(static_cast<Holder*>(owned_self));
        if (holder->use_count() != 1) common::panic("Value cannot be shared!");
        auto inner = std::make_unique<Inner>(std::move(*(*holder)->write()));
        return AnyBox(inner.release(), type_id_of<Inner>, &destroy_inner);
    }
    static void destroy_inner(void* owned) { delete static_cast<Inner*>(owned); }
};

}  // namespace kelvane_core::reflect
