#include "kelvane-impl/utils/navmesh.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_impl::utils::navmesh {

namespace kv = kelvane_core::visitor;

namespace {

// A directed edge (from, to) as one key.
std::uint64_t directed_edge(std::uint32_t from, std::uint32_t to) {
    return (std::uint64_t{from} << 32) | to;
}

void add_neighbour(std::vector<std::uint32_t>& neighbours, std::uint32_t index) {
    if (std::find(neighbours.begin(), neighbours.end(), index) == neighbours.end())
        neighbours.push_back(index);
}

std::expected<void, NavmeshError> check_navmesh_indices(std::span<const TriangleDefinition> triangles,
                                                        std::size_t vertex_count) {
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::uint32_t index : triangles[t].indices) {
            if (index >= vertex_count) return std::unexpected(NavmeshError{t, index, vertex_count});
        }
    }
    return {};
}

kelvane_math::Octree octree_of(std::span<const TriangleDefinition> triangles,
                               std::span<const glm::vec3> vertices) {
    std::vector<kelvane_math::Triangle> corners;
    corners.reserve(triangles.size());
    for (const TriangleDefinition& t : triangles)
        corners.push_back({vertices[t[0]], vertices[t[1]], vertices[t[2]]});
    return kelvane_math::Octree(corners);
}

}  // namespace

NavmeshGraph make_graph(std::span<const TriangleDefinition> triangles, std::span<const glm::vec3> vertices) {
    NavmeshGraph graph;
    if (triangles.empty()) return graph;
    graph.vertices.reserve(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const TriangleDefinition& tri = triangles[t];
        const glm::vec3 centroid = ((vertices[tri[0]] + vertices[tri[1]]) + vertices[tri[2]]) * 0.33333334f;
        graph.vertices.push_back(Vertex{t, astar::VertexData{centroid, {}, 1.0f}});
    }

    // A later triangle walking the same directed edge replaces the earlier.
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    edges.reserve(3 * triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const TriangleDefinition& tri = triangles[t];
        const auto index = static_cast<std::uint32_t>(t);
        edges[directed_edge(tri[0], tri[1])] = index;
        edges[directed_edge(tri[1], tri[2])] = index;
        edges[directed_edge(tri[2], tri[0])] = index;
    }
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TriangleDefinition& tri = triangles[i];
        const auto self = static_cast<std::uint32_t>(i);
        for (std::uint64_t reversed :
             {directed_edge(tri[1], tri[0]), directed_edge(tri[2], tri[1]), directed_edge(tri[0], tri[2])}) {
            const auto found = edges.find(reversed);
            if (found == edges.end()) continue;
            const std::uint32_t other = found->second;
            add_neighbour(graph.vertices[i].data.neighbours, other);
            add_neighbour(graph.vertices[other].data.neighbours, self);
        }
    }
    return graph;
}

std::string NavmeshError::to_string() const {
    return fmt::format("Triangle {} of the navigation mesh names vertex {}, but the mesh has {} vertices.",
                       triangle, vertex, vertex_count);
}

Navmesh::Navmesh() : octree_(std::span<const kelvane_math::Triangle>{}) {}

Navmesh::Navmesh(std::vector<TriangleDefinition> triangles, std::vector<glm::vec3> vertices)
    : octree_(octree_of(triangles, vertices)),
      triangles_(std::move(triangles)),
      vertices_(std::move(vertices)),
      graph_(make_graph(triangles_, vertices_)) {}

std::expected<Navmesh, NavmeshError> Navmesh::make(std::vector<TriangleDefinition> triangles,
                                                   std::vector<glm::vec3> vertices) {
    if (auto r = check_navmesh_indices(triangles, vertices.size()); !r) return std::unexpected(r.error());
    return Navmesh(std::move(triangles), std::move(vertices));
}

kv::VisitResult Navmesh::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        if (auto r = kv::visit(vertices_, "Vertices", visitor); !r) return r;
        if (auto r = kv::visit(triangles_, "Triangles", visitor); !r) return r;
        graph_ = make_graph(triangles_, vertices_);
        return {};
    }
    std::vector<glm::vec3> vertices;
    std::vector<TriangleDefinition> triangles;
    if (auto r = kv::visit(vertices, "Vertices", visitor); !r) return r;
    if (auto r = kv::visit(triangles, "Triangles", visitor); !r) return r;
    if (auto r = check_navmesh_indices(triangles, vertices.size()); !r)
        return kv::fail(kv::VisitError::user(r.error().to_string()));
    *this = Navmesh(std::move(triangles), std::move(vertices));
    return {};
}

}  // namespace kelvane_impl::utils::navmesh
