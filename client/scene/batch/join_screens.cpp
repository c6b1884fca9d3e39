#include "client/scene/batch/join_screens.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "client/scene/signs.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace client::scene::map_batch {

namespace {

namespace ks = kelvane_impl::scene;
using kelvane_math::TriangleDefinition;
using ks::graph::NodeHandle;
using ks::mesh::buffer::VertexAttributeUsage;
using ks::mesh::vertex::StaticVertex;

glm::vec3 screen_direction(glm::vec3 v) {
    const float length = glm::length(v);
    return length > 0.0f ? v / length : v;
}

}  // namespace

common::Result<std::vector<glm::vec2>> picture_scales(std::span<const glm::vec3> world,
                                                      std::span<const glm::vec2> picture,
                                                      std::span<const TriangleDefinition> triangles,
                                                      std::string_view track, std::string_view screen) {
    std::vector<glm::vec2> out(world.size(), glm::vec2(0.0f));
    for (const signs::Piece& piece : signs::pieces(world, triangles)) {
        const auto& v = piece.vertices;
        const glm::dvec2 uv0(picture[v[0]]);
        double widest = -1.0;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j) {
                const glm::dvec2 e1 = glm::dvec2(picture[v[i]]) - uv0;
                const glm::dvec2 e2 = glm::dvec2(picture[v[j]]) - uv0;
                const double area = std::abs(e1.x * e2.y - e1.y * e2.x);
                if (area > widest) {
                    widest = area;
                    bi = i;
                    bj = j;
                }
            }
        if (v.size() < 3 || !(widest >= 1e-12))
            return common::fail(fmt::format(
                "{}: screen '{}' has a face with no area in its picture coordinates", track, screen));
        const glm::dvec3 p0(world[v[0]]);
        const glm::dvec3 d1 = glm::dvec3(world[v[bi]]) - p0, d2 = glm::dvec3(world[v[bj]]) - p0;
        const glm::dvec2 e1 = glm::dvec2(picture[v[bi]]) - uv0, e2 = glm::dvec2(picture[v[bj]]) - uv0;
        const double det = e1.x * e2.y - e1.y * e2.x;
        const glm::dvec3 du = (d1 * e2.y - d2 * e1.y) / det;
        const glm::dvec3 dv = (d2 * e1.x - d1 * e2.x) / det;
        const glm::vec2 scale(static_cast<float>(glm::length(du)), static_cast<float>(glm::length(dv)));
        for (std::uint32_t i : v) out[i] = scale;
    }
    return out;
}

namespace {

// The visible screen meshes under `root` drawn only with the sign screen's
// material; a screen with children of its own is left out.
std::vector<NodeHandle> find_screens(const ks::graph::Graph& graph, NodeHandle root, const void* identity) {
    std::vector<NodeHandle> screens;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const ks::node::Node* node = graph.try_get(handle);
        if (node == nullptr) continue;
        for (const NodeHandle child : node->base().children) stack.push_back(child);
        const auto* mesh = node->cast<ks::mesh::Mesh>();
        if (mesh == nullptr || mesh->surfaces().empty() || !mesh->base.visibility()) continue;
        bool all = true;
        for (const auto& surface : mesh->surfaces())
            all = all && surface.material->untyped.identity() == identity;
        // Removing a screen takes what hangs below it: such a screen stays.
        if (all && mesh->base.children.empty()) screens.push_back(handle);
    }
    return screens;
}

// The joined screens' vertices in world space and their triangles.
struct Joined {
    std::vector<StaticVertex> vertices;
    std::vector<TriangleDefinition> triangles;
};

// One surface of a screen baked into world space and appended, with its
// picture's scale per vertex.
common::Result<void> join_surface(Joined& joined, const ks::mesh::surface::Surface& surface,
                                  const glm::mat4& m, std::string_view track, const std::string& name) {
    const glm::mat3 a(m);
    const glm::mat3 n = glm::transpose(glm::inverse(a));
    auto data = surface.data->data_ref();
    const auto& vertices = data->vertex_buffer;
    auto position = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!position)
        return common::fail(
            fmt::format("{}: screen '{}' has no Position: {}", track, name, position.error().debug()));
    auto normal = vertices.place_of<glm::vec3>(VertexAttributeUsage::Normal);
    if (!normal)
        return common::fail(
            fmt::format("{}: screen '{}' has no Normal: {}", track, name, normal.error().debug()));
    auto tangent = vertices.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
    if (!tangent)
        return common::fail(
            fmt::format("{}: screen '{}' has no tangents: {}", track, name, tangent.error().debug()));
    auto uv = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord2);
    if (!uv)
        return common::fail(
            fmt::format("{}: screen '{}' has no picture coordinates: {}", track, name, uv.error().debug()));
    if (joined.vertices.size() > std::numeric_limits<std::uint32_t>::max())
        common::panic("the joined screens hold at most 2^32 vertices");
    const auto base = static_cast<std::uint32_t>(joined.vertices.size());
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> picture;
    world.reserve(vertices.vertex_count());
    picture.reserve(vertices.vertex_count());
    for (const auto& v : vertices.iter()) {
        StaticVertex out;
        glm::vec4 p = m * glm::vec4(v.read_at(*position), 1.0f);
        if (p.w != 0.0f) p /= p.w;
        out.position = glm::vec3(p);
        out.normal = screen_direction(n * v.read_at(*normal));
        const glm::vec4 t = v.read_at(*tangent);
        out.tangent = glm::vec4(screen_direction(a * glm::vec3(t)), t.w);
        out.third_tex_coord = v.read_at(*uv);
        world.push_back(out.position);
        picture.push_back(out.third_tex_coord);
        joined.vertices.push_back(out);
    }
    const auto& own = data->geometry_buffer.triangles();
    if (const std::string fault = data->index_problem(); !fault.empty())
        return common::fail(fmt::format("{}: screen '{}': {}", track, name, fault));
    auto scales = picture_scales(world, picture, own, track, name);
    if (!scales) return std::unexpected(scales.error());
    for (std::size_t i = 0; i < scales->size(); ++i)
        joined.vertices[base + i].second_tex_coord = (*scales)[i];
    for (TriangleDefinition t : own) {
        for (int i = 0; i < 3; ++i) {
            if (t[i] > std::numeric_limits<std::uint32_t>::max() - base)
                common::panic("a joined screen's index overflows");
            t[i] += base;
        }
        joined.triangles.push_back(t);
    }
    return {};
}

// Every surface of one screen joined; a mirrored screen is refused.
common::Result<void> join_screen(Joined& joined, const ks::mesh::Mesh& mesh, std::string_view track) {
    const std::string name(mesh.base.name().text());
    const glm::mat4& m = mesh.base.global_transform;
    const float det = glm::determinant(glm::mat3(m));
    if (!(det > 0.0f))
        return common::fail(fmt::format(
            "{}: screen '{}' is mirrored, which would show its picture right to left", track, name));
    for (const auto& surface : mesh.surfaces())
        if (auto added = join_surface(joined, surface, m, track, name); !added) return added;
    return {};
}

// The one mesh of the joined screens, drawn forward under `root`.
void add_joined_node(ks::graph::Graph& graph, NodeHandle root, Joined joined,
                     const kelvane_material::MaterialResource& screen_material, bool shadows) {
    auto buffer =
        ks::mesh::buffer::VertexBuffer::new_from_vertices(std::span<const StaticVertex>(joined.vertices));
    if (!buffer) common::panic("the static vertex layout is valid");
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(joined.triangles))));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(
        ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(screen_material).build());
    const NodeHandle joined_node =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name("sign_screens").with_cast_shadows(shadows))
            .with_surfaces(std::move(surfaces))
            .with_render_path(ks::mesh::RenderPath::Forward)
            .build(graph);
    graph.link_nodes(joined_node, root);
}

}  // namespace

common::Result<std::optional<std::size_t>> join_screens(ks::graph::Graph& graph, NodeHandle root,
                                                        std::string_view track,
                                                        const screens::Materials& materials) {
    const auto found = materials.find("sign_screen");
    if (found == materials.end()) return std::nullopt;
    const kelvane_material::MaterialResource& screen_material = found->second;
    const std::vector<NodeHandle> screens = find_screens(graph, root, screen_material.untyped.identity());
    if (screens.size() < 2) return screens.size();

    graph.update_hierarchical_data_for(root);
    Joined joined;
    bool shadows = false;
    for (const NodeHandle handle : screens) {
        const auto& mesh = *graph[handle].cast<ks::mesh::Mesh>();
        shadows = shadows || *mesh.base.cast_shadows;
        if (auto added = join_screen(joined, mesh, track); !added) return std::unexpected(added.error());
    }
    for (const NodeHandle handle : screens)
        if (graph.is_valid_handle(handle)) graph.remove_node(handle);
    add_joined_node(graph, root, std::move(joined), screen_material, shadows);
    return screens.size();
}

}  // namespace client::scene::map_batch
