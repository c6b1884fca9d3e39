#include "client/life/live_mesh.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <xmmintrin.h>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "client/hud/hud.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/map_render.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"

namespace client::life {

namespace ks = kelvane_impl::scene;
namespace buffer = kelvane_impl::scene::mesh::buffer;
using kelvane_impl::scene::mesh::surface::SurfaceData;
using kelvane_impl::scene::mesh::surface::SurfaceResource;

namespace {

constexpr std::array<buffer::VertexAttributeDescriptor, 4> layout{{
    {buffer::VertexAttributeUsage::Position, buffer::VertexAttributeDataType::F32, 3, 0, 0, false},
    {buffer::VertexAttributeUsage::Normal, buffer::VertexAttributeDataType::F32, 3, 0, 1, false},
    {buffer::VertexAttributeUsage::Color, buffer::VertexAttributeDataType::U8, 4, 0, 2, true},
    {buffer::VertexAttributeUsage::Custom0, buffer::VertexAttributeDataType::F32, 3, 0, 3, false},
}};

std::span<const std::uint8_t> bytes_of(const std::vector<LifeVertex>& vertices) {
    return {reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size() * sizeof(LifeVertex)};
}

}  // namespace

std::span<const buffer::VertexAttributeDescriptor> life_layout() {
    return layout;
}

namespace {

static_assert(offsetof(LifeVertex, normal) == 12 && offsetof(LifeVertex, colour) == 24 &&
              offsetof(LifeVertex, extra) == 28);

// The face normal of the corners a, b, c: (0, 1, 0) when they span no area.
glm::vec3 face_normal(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float length = std::sqrt(glm::dot(n, n));
    return length > 1e-9f ? n * (1.0f / length) : glm::vec3(0.0f, 1.0f, 0.0f);
}

// face_normal of four triangles at once, the same operations in the same
// order on each: the root and the quotient are the slowest steps of a facet,
// and four of them cost what one does.
std::array<glm::vec3, 4> face_normals(const std::array<std::array<glm::vec3, 3>, 4>& corners) {
    std::array<float, 4> x, y, z;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [a, b, c] = corners[i];
        const glm::vec3 n = glm::cross(b - a, c - a);
        x[i] = n.x;
        y[i] = n.y;
        z[i] = n.z;
    }
    const __m128 nx = _mm_loadu_ps(x.data()), ny = _mm_loadu_ps(y.data()), nz = _mm_loadu_ps(z.data());
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    const __m128 per_length = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const __m128 some_area = _mm_cmpgt_ps(length, _mm_set1_ps(1e-9f));
    const auto chosen = [&](__m128 v, float flat) {
        return _mm_or_ps(_mm_and_ps(some_area, v), _mm_andnot_ps(some_area, _mm_set1_ps(flat)));
    };
    _mm_storeu_ps(x.data(), chosen(_mm_mul_ps(nx, per_length), 0.0f));
    _mm_storeu_ps(y.data(), chosen(_mm_mul_ps(ny, per_length), 1.0f));
    _mm_storeu_ps(z.data(), chosen(_mm_mul_ps(nz, per_length), 0.0f));
    return {glm::vec3(x[0], y[0], z[0]), glm::vec3(x[1], y[1], z[1]), glm::vec3(x[2], y[2], z[2]),
            glm::vec3(x[3], y[3], z[3])};
}

// The triangle's three vertices, written into slots the list already
// holds as rows of four fields (position and normal x; normal y, z, the
// colour and u; v and the mode): a vertex built on the stack and copied in
// stalls on reading back its narrow stores, and a store a field is most of
// the cost of a facet.
[[gnu::always_inline]] inline void put_triangle(LifeVertex* v, const std::array<glm::vec3, 3>& corners,
                                                glm::vec3 normal, std::array<std::uint8_t, 4> rgba,
                                                const traffic::Paint& paint) {
    std::array<glm::vec2, 3> uv{};
    float mode = plain_mode;
    switch (paint.index()) {
        case 1:
            mode = lamp_mode;
            break;
        case 2:
            uv = std::get<traffic::paint::Logo>(paint).uv;
            mode = logo_mode;
            break;
        case 3:
            mode = vapour_mode;
            break;
        default:
            break;
    }
    const auto colour = std::bit_cast<float>(rgba);
    for (std::size_t k = 0; k < 3; ++k) {
        auto* row = reinterpret_cast<float*>(v + k);
        _mm_storeu_ps(row, _mm_set_ps(normal.x, corners[k].z, corners[k].y, corners[k].x));
        _mm_storeu_ps(row + 4, _mm_set_ps(uv[k].x, colour, normal.z, normal.y));
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 8), _mm_set_ps(0.0f, 0.0f, mode, uv[k].y));
    }
}

// Room for n more vertices at the end of the list; the first of them.
LifeVertex* grow(std::vector<LifeVertex>& out, std::size_t n) {
    const std::size_t first = out.size();
    out.resize(first + n);
    return out.data() + first;
}

}  // namespace

void push_facet(std::vector<LifeVertex>& out, const std::array<glm::vec3, 3>& corners, std::uint32_t colour,
                std::uint8_t alpha, const traffic::Paint& paint) {
    put_triangle(grow(out, 3), corners, face_normal(corners[0], corners[1], corners[2]),
                 {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                  static_cast<std::uint8_t>(colour >> 16), alpha},
                 paint);
}

void push_model(std::vector<LifeVertex>& out, const traffic::Model& model, glm::quat turn, glm::vec3 at) {
    const glm::mat3 m = glm::mat3_cast(turn);
    LifeVertex* v = grow(out, 3 * model.facets.size());
    const std::span<const traffic::Facet> facets = model.facets;
    const auto placed = [&](const traffic::Facet& f) {
        return std::array<glm::vec3, 3>{m * f.corners[0] + at, m * f.corners[1] + at, m * f.corners[2] + at};
    };
    std::size_t i = 0;
    for (; i + 4 <= facets.size(); i += 4) {
        const std::array<std::array<glm::vec3, 3>, 4> corners{placed(facets[i]), placed(facets[i + 1]),
                                                              placed(facets[i + 2]), placed(facets[i + 3])};
        const std::array<glm::vec3, 4> normals = face_normals(corners);
        for (std::size_t k = 0; k < 4; ++k, v += 3)
            put_triangle(v, corners[k], normals[k], facets[i + k].colour, facets[i + k].paint);
    }
    for (; i < facets.size(); ++i, v += 3) {
        const std::array<glm::vec3, 3> corners = placed(facets[i]);
        put_triangle(v, corners, face_normal(corners[0], corners[1], corners[2]), facets[i].colour,
                     facets[i].paint);
    }
}

LiveMesh LiveMesh::make(ks::graph::Graph& graph, NodeHandle root, std::string_view name,
                        const MaterialResource& material) {
    std::vector<std::uint8_t> zeros(3 * sizeof(LifeVertex), 0);
    auto vertices = buffer::VertexBuffer::new_with_layout(layout, 3, buffer::BytesStorage(std::move(zeros)));
    if (!vertices) common::panic("a life vertex matches the life layout");
    auto data = std::make_unique<SurfaceData>(
        std::move(*vertices), buffer::TriangleBuffer({kelvane_math::TriangleDefinition{{0, 1, 2}}}));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(SurfaceResource::new_embedded(std::move(data)))
                           .with_material(material)
                           .build());
    // The engine keeps the box of the first three zero vertices however the
    // frame rewrites them: culled by it, the mesh would vanish wherever the
    // origin is out of view. One draw call each, so nothing is lost.
    const NodeHandle handle =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name).with_frustum_culling(false))
            .with_surfaces(std::move(surfaces))
            .with_render_path(ks::mesh::RenderPath::Forward)
            .build(graph);
    graph.link_nodes(handle, root);
    env_probes::keep_out_of_captures(graph, handle);
    LiveMesh mesh;
    mesh.node = handle;
    return mesh;
}

void LiveMesh::upload(ks::graph::Graph& graph) {
    vertices.insert(vertices.end(), late_vertices.begin(), late_vertices.end());
    late_vertices.clear();
    auto* found = graph.try_get_mut(node);
    if (found == nullptr) common::panic("a life mesh node is a mesh");
    // Shown or hidden only on a change: each change posts the graph a message.
    if (found->base().visibility() != !vertices.empty()) found->base_mut().set_visibility(!vertices.empty());
    if (vertices.empty()) return;
    const std::size_t t = vertices.size() / 3;
    for (std::size_t i = triangles.size(); i < t; ++i) {
        const auto b = static_cast<std::uint32_t>(3 * i);
        triangles.push_back({{b, b + 1, b + 2}});
    }
    auto* mesh = found->cast_mut<ks::mesh::Mesh>();
    if (mesh == nullptr || mesh->surfaces_mut().empty()) common::panic("a life mesh node is a mesh");
    auto locked = ks::mesh::lock_loaded(*mesh->surfaces_mut().front().data);
    if (!locked) return;
    {
        const auto writer = locked->data.vertex_buffer.modify();
        writer.clear();
        if (writer.buffer().vertex_size() != sizeof(LifeVertex))
            common::panic("a life vertex matches the life layout");
        if (!writer.push_vertex_bytes(bytes_of(vertices), sizeof(LifeVertex)))
            common::panic("a life vertex matches the life layout");
    }
    {
        const auto writer = locked->data.geometry_buffer.modify();
        writer.clear();
        writer.push_triangles(std::span(triangles.data(), t));
    }
}

std::size_t traffic_mesh(std::vector<TrafficMesh>& meshes, ks::graph::Graph& graph, NodeHandle root,
                         std::string_view kind, const MaterialResource& material) {
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i].kind == kind) return i;
    meshes.push_back(
        {std::string(kind), LiveMesh::make(graph, root, fmt::format("life_{}", kind), material)});
    return meshes.size() - 1;
}

void life_mesh_material(std::optional<MaterialResource>& slot) {
    if (slot) return;
    MaterialResource material = map_render::shader_material("life_mesh");
    // The HUD's built-in copy of data/ui/logo.png, decoded once per process
    // with the loader's default options (trilinear, repeating, anisotropy 16,
    // uncompressed, all mip levels), shared by every life material.
    const auto logo = hud::logo_texture();
    {
        auto guard = material.untyped.lock();
        auto* m =
            guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
        if (m != nullptr) m->bind("logoTexture", kelvane_material::MaterialResourceBinding(logo));
    }
    slot = std::move(material);
}

}  // namespace client::life
