#include "client/life/live_mesh.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <immintrin.h>
#include <memory>
#include <variant>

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

std::span<const std::uint8_t> bytes_of(const LifeVertices& vertices) {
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

// Room for n more vertices at the end of the list, not yet written (the
// list grows without zeroing): the first of them. Every caller writes all n.
LifeVertex* grow(LifeVertices& out, std::size_t n) {
    const std::size_t first = out.size();
    out.resize(first + n);
    return out.data() + first;
}

}  // namespace

void push_facet(LifeVertices& out, const std::array<glm::vec3, 3>& corners, std::uint32_t colour,
                std::uint8_t alpha, const traffic::Paint& paint) {
    put_triangle(grow(out, 3), corners, face_normal(corners[0], corners[1], corners[2]),
                 {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                  static_cast<std::uint8_t>(colour >> 16), alpha},
                 paint);
}

namespace {

// The corners of a facet at rest, turned by m and moved to `at`: every
// product and sum in glm's order ((m0·x + m1·y) + m2·z) + at, so that the
// lanes below give the same bits.
std::array<glm::vec3, 3> placed(const traffic::Facet& f, const glm::mat3& m, glm::vec3 at) {
    return {m * f.corners[0] + at, m * f.corners[1] + at, m * f.corners[2] + at};
}

// Facets four at a time, their normals in one go; the rest one by one.
void place_in_fours(LifeVertex* v, std::span<const traffic::Facet> facets, const glm::mat3& m, glm::vec3 at) {
    std::size_t i = 0;
    for (; i + 4 <= facets.size(); i += 4) {
        const std::array<std::array<glm::vec3, 3>, 4> corners{
            placed(facets[i], m, at), placed(facets[i + 1], m, at), placed(facets[i + 2], m, at),
            placed(facets[i + 3], m, at)};
        const std::array<glm::vec3, 4> normals = face_normals(corners);
        for (std::size_t k = 0; k < 4; ++k, v += 3)
            put_triangle(v, corners[k], normals[k], facets[i + k].colour, facets[i + k].paint);
    }
    for (; i < facets.size(); ++i, v += 3) {
        const std::array<glm::vec3, 3> corners = placed(facets[i], m, at);
        put_triangle(v, corners, face_normal(corners[0], corners[1], corners[2]), facets[i].colour,
                     facets[i].paint);
    }
}

// Eight facets in the eight lanes of a 256-bit register: each field of
// the eight facets is one register, so a model's turn, the face normal
// and its root and quotient cost per eight facets what they cost per one.
// The same operations in the same order as one facet at a time (no fused
// multiply-add), hence the same bits.
#define WIDE [[gnu::target("avx2")]]

// Surface modes by the paint's index.
constexpr std::array<float, 4> modes{plain_mode, lamp_mode, logo_mode, vapour_mode};

struct Eight {
    __m256 x, y, z;
};

// r[i] holds eight floats of facet i; afterwards r[j] holds field j of
// each of the eight facets (and back again: the swap is its own inverse).
WIDE inline void transpose(__m256 (&r)[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// (Lambdas would not take the lanes' target: these are plain functions.)
WIDE inline __m256 minus(__m256 a, __m256 b) {
    return _mm256_sub_ps(a, b);
}
WIDE inline __m256 times(__m256 a, __m256 b) {
    return _mm256_mul_ps(a, b);
}
WIDE inline __m256 plus(__m256 a, __m256 b) {
    return _mm256_add_ps(a, b);
}
WIDE inline __m256 all(float a) {
    return _mm256_set1_ps(a);
}

// Row r of m · p + at, lane by lane, in glm's grouping.
WIDE inline __m256 turned_row(const glm::mat3& m, int r, float at, const Eight& p) {
    return plus(plus(plus(times(all(m[0][r]), p.x), times(all(m[1][r]), p.y)), times(all(m[2][r]), p.z)),
                all(at));
}
WIDE inline Eight turned(const glm::mat3& m, glm::vec3 at, const Eight& p) {
    return {turned_row(m, 0, at.x, p), turned_row(m, 1, at.y, p), turned_row(m, 2, at.z, p)};
}

// The normal where the facet has some area, else `flat`.
WIDE inline __m256 chosen(__m256 some_area, __m256 value, float flat) {
    return _mm256_blendv_ps(all(flat), value, some_area);
}

// One corner of the eight facets written out: the first 32 bytes of each
// vertex (position, normal, colour, u) by one transpose, then v and the mode.
WIDE inline void put_corner(LifeVertex* v, const Eight& p, const Eight& n, __m256 colour, __m256 u, __m256 tv,
                            __m256 mode) {
    __m256 rows[8]{p.x, p.y, p.z, n.x, n.y, n.z, colour, u};
    transpose(rows);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 8; ++i) _mm256_storeu_ps(reinterpret_cast<float*>(v + 3 * i), rows[i]);
    const __m256 lo = _mm256_unpacklo_ps(tv, mode), hi = _mm256_unpackhi_ps(tv, mode);
    const __m128 pairs[4]{_mm256_castps256_ps128(lo), _mm256_castps256_ps128(hi),
                          _mm256_extractf128_ps(lo, 1), _mm256_extractf128_ps(hi, 1)};
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
        _mm_storel_pi(reinterpret_cast<__m64*>(reinterpret_cast<float*>(v + 3 * (2 * q)) + 8), pairs[q]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(reinterpret_cast<float*>(v + 3 * (2 * q + 1)) + 8), pairs[q]);
    }
}

// Texture coordinate q (u0, v0, u1, v1, u2, v2) of eight facets, 0 where
// a facet shows no logo.
WIDE inline __m256 uv_lanes(const traffic::Facet* f, std::size_t q) {
    const auto of = [f, q](std::size_t k) {
        const auto* logo = std::get_if<traffic::paint::Logo>(&f[k].paint);
        return logo != nullptr ? logo->uv[q / 2][static_cast<glm::length_t>(q % 2)] : 0.0f;
    };
    return _mm256_setr_ps(of(0), of(1), of(2), of(3), of(4), of(5), of(6), of(7));
}

WIDE void place_in_eights(LifeVertex* v, std::span<const traffic::Facet> facets, const glm::mat3& m,
                          glm::vec3 at) {
    std::size_t i = 0;
    for (; i + 8 <= facets.size(); i += 8, v += 24) {
        const traffic::Facet* f = facets.data() + i;
        // The first eight of a facet's nine corner coordinates, then the ninth.
        __m256 c[8];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) c[k] = _mm256_loadu_ps(&f[k].corners[0].x);
        transpose(c);
        const __m256 cz =
            _mm256_setr_ps(f[0].corners[2].z, f[1].corners[2].z, f[2].corners[2].z, f[3].corners[2].z,
                           f[4].corners[2].z, f[5].corners[2].z, f[6].corners[2].z, f[7].corners[2].z);
        const Eight a = turned(m, at, {c[0], c[1], c[2]});
        const Eight b = turned(m, at, {c[3], c[4], c[5]});
        const Eight d = turned(m, at, {c[6], c[7], cz});

        // face_normal, lane by lane.
        const Eight e1{minus(b.x, a.x), minus(b.y, a.y), minus(b.z, a.z)};
        const Eight e2{minus(d.x, a.x), minus(d.y, a.y), minus(d.z, a.z)};
        const __m256 nx = minus(times(e1.y, e2.z), times(e2.y, e1.z));
        const __m256 ny = minus(times(e1.z, e2.x), times(e2.z, e1.x));
        const __m256 nz = minus(times(e1.x, e2.y), times(e2.x, e1.y));
        const __m256 length = _mm256_sqrt_ps(plus(plus(times(nx, nx), times(ny, ny)), times(nz, nz)));
        const __m256 per_length = _mm256_div_ps(all(1.0f), length);
        const __m256 some_area = _mm256_cmp_ps(length, all(1e-9f), _CMP_GT_OQ);
        const Eight n{chosen(some_area, times(nx, per_length), 0.0f),
                      chosen(some_area, times(ny, per_length), 1.0f),
                      chosen(some_area, times(nz, per_length), 0.0f)};

        // Colour and mode straight into lanes; texture coordinates only
        // where a logo facet has any, the rest 0.
        const auto colour_of = [f](std::size_t k) { return std::bit_cast<float>(f[k].colour); };
        const auto mode_of = [f](std::size_t k) { return modes[f[k].paint.index()]; };
        const __m256 colours = _mm256_setr_ps(colour_of(0), colour_of(1), colour_of(2), colour_of(3),
                                              colour_of(4), colour_of(5), colour_of(6), colour_of(7));
        const __m256 kinds = _mm256_setr_ps(mode_of(0), mode_of(1), mode_of(2), mode_of(3), mode_of(4),
                                            mode_of(5), mode_of(6), mode_of(7));
        // (Six registers, not an array: an array of them is zeroed on the stack.)
        const bool logos = _mm256_movemask_ps(_mm256_cmp_ps(kinds, all(logo_mode), _CMP_EQ_OQ)) != 0;
        const __m256 u0 = logos ? uv_lanes(f, 0) : _mm256_setzero_ps(), v0 = logos ? uv_lanes(f, 1) : u0;
        const __m256 u1 = logos ? uv_lanes(f, 2) : u0, v1 = logos ? uv_lanes(f, 3) : u0;
        const __m256 u2 = logos ? uv_lanes(f, 4) : u0, v2 = logos ? uv_lanes(f, 5) : u0;
        put_corner(v, a, n, colours, u0, v0, kinds);
        put_corner(v + 1, b, n, colours, u1, v1, kinds);
        put_corner(v + 2, d, n, colours, u2, v2, kinds);
    }
    place_in_fours(v, facets.subspan(i), m, at);
}

#undef WIDE

}  // namespace

namespace detail {

bool eight_lanes_here() {
    static const bool here = __builtin_cpu_supports("avx2");
    return here;
}

void push_model_in(Lanes lanes, LifeVertices& out, const traffic::Model& model, glm::quat turn,
                   glm::vec3 at) {
    const glm::mat3 m = glm::mat3_cast(turn);
    LifeVertex* v = grow(out, 3 * model.facets.size());
    if (lanes == Lanes::eight)
        place_in_eights(v, model.facets, m, at);
    else
        place_in_fours(v, model.facets, m, at);
}

}  // namespace detail

void push_model(LifeVertices& out, const traffic::Model& model, glm::quat turn, glm::vec3 at) {
    detail::push_model_in(detail::eight_lanes_here() ? detail::Lanes::eight : detail::Lanes::four, out, model,
                          turn, at);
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
    scene::env_probes::keep_out_of_captures(graph, handle);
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
        // Only this upload writes the triangle buffer, always with the first
        // entries of the cache (the three zero vertices' one triangle is its
        // first): a buffer of t triangles already holds the first t, and the
        // copy is left out. The writer still counts the change.
        const auto writer = locked->data.geometry_buffer.modify();
        if (writer.triangles().size() != t) {
            writer.clear();
            writer.push_triangles(std::span(triangles.data(), t));
        }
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
    MaterialResource material = scene::map_render::shader_material("life_mesh");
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
