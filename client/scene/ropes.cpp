#include "client/scene/ropes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/scene/movers.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/links.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene {

namespace ks = kelvane_impl::scene;
using ks::mesh::vertex::StaticVertex;

namespace {

constexpr float pi = 3.14159265358979f;
constexpr std::uint64_t index_budget = std::numeric_limits<std::uint32_t>::max();

glm::vec3 to_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}
glm::quat to_quat(const game::sim::Quat& q) {
    return {static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
            static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64())};
}

// A unit vector square to `t`, made from the world's up, or from +x when `t`
// is nearly vertical.
glm::vec3 square_to(glm::vec3 t) {
    const glm::vec3 from = std::abs(t.y) >= 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 n = from - t * glm::dot(from, t);
    const float l = glm::length(n);
    return l > 1e-9f ? n / l : glm::vec3(0.0f, 0.0f, 1.0f);
}

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float l = glm::length(v);
    return l > 1e-9f ? v / l : fallback;
}

// N kept square to T by dropping its part along T; rebuilt when that leaves
// almost nothing.
glm::vec3 transport(glm::vec3 n, glm::vec3 t) {
    const glm::vec3 kept = n - t * glm::dot(n, t);
    const float l = glm::length(kept);
    return l > 1e-9f ? kept / l : square_to(t);
}

struct Placed {
    glm::vec3 now, blended;
};

Placed place_end(const Rope& rope, const RopeEnd& end, const game::sim::bodies::PieceRun& piece,
                 std::span<const game::sim::bodies::BodyPose> before, float alpha) {
    if (end.tag == 1) return {end.position, end.position};
    if (end.body < rope.group_first_body || end.body - rope.group_first_body >= piece.bodies.size())
        common::panic(fmt::format("a rope's body {} lies outside its piece", end.body));
    const auto& body = piece.bodies[end.body - rope.group_first_body];
    const glm::vec3 p = to_vec(body.position);
    const glm::quat q = glm::normalize(to_quat(body.orientation));
    Placed out{p + q * end.position, p + q * end.position};
    if (end.body < before.size()) {
        const glm::vec3 was = to_vec(before[end.body].first);
        const glm::quat was_q = to_quat(before[end.body].second);
        const float rest = 1.0f - alpha;
        const glm::vec3 at = rest == 0.0f ? p : p * alpha + was * rest;
        out.blended = at + movers::blend_rotation(was_q, q, alpha) * end.position;
    }
    return out;
}

StaticVertex vertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv, glm::vec3 tangent) {
    StaticVertex v = StaticVertex::from_pos_uv_normal(position, uv, normal);
    v.tangent = glm::vec4(tangent, 1.0f);
    return v;
}

void write_rope(const Rope& rope, std::span<const glm::vec3> curve, std::span<StaticVertex> out) {
    const float r = 0.5f * rope.thickness;
    const std::size_t n = curve.size();
    glm::vec3 normal = square_to(unit_or(curve[std::min<std::size_t>(1, n - 1)] - curve[0], {0, 0, 1}));
    float u = 0.0f;
    for (std::size_t i = 0; i < n && (i + 1) * 9 <= out.size(); ++i) {
        const glm::vec3 t = unit_or(curve[std::min(i + 1, n - 1)] - curve[i == 0 ? 0 : i - 1], {0, 0, 1});
        normal = transport(normal, t);
        const glm::vec3 b = glm::cross(t, normal);
        if (i > 0) u += glm::length(curve[i] - curve[i - 1]);
        for (int k = 0; k < 9; ++k) {
            const float theta = 2.0f * pi * 0.125f * static_cast<float>(k % 8);
            const glm::vec3 d = std::cos(theta) * normal + std::sin(theta) * b;
            out[i * 9 + static_cast<std::size_t>(k)] = vertex(curve[i] + r * d, d, {0.125f * k, u}, t);
        }
    }
}

void write_chain(const Rope& rope, std::span<const glm::vec3> curve, std::vector<float>& lengths,
                 std::span<StaticVertex> out) {
    lengths.clear();
    lengths.push_back(0.0f);
    for (std::size_t i = 1; i < curve.size(); ++i)
        lengths.push_back(lengths.back() + glm::length(curve[i] - curve[i - 1]));
    const float total = lengths.back();
    const float t = rope.thickness;
    std::size_t segment = 1;
    glm::vec3 normal{0.0f};
    for (std::uint32_t m = 0; m < rope.links; ++m) {
        const float at = (static_cast<float>(m) + 0.5f) / static_cast<float>(rope.links) * total;
        while (segment + 1 < curve.size() && lengths[segment] < at) ++segment;
        const std::size_t s = std::min(segment, curve.size() - 1);
        const glm::vec3 a = curve[s == 0 ? 0 : s - 1], b = curve[s];
        const float span = std::max(lengths[s] - lengths[s == 0 ? 0 : s - 1], 1e-6f);
        const float f = std::clamp((at - lengths[s == 0 ? 0 : s - 1]) / span, 0.0f, 1.0f);
        const glm::vec3 centre = a + (b - a) * f;
        const glm::vec3 x = unit_or(b - a, {0, 0, 1});
        normal = m == 0 ? square_to(x) : transport(normal, x);
        glm::vec3 n = normal;
        if (m % 2 == 1) n = glm::cross(x, normal);  // turned 90 degrees about X
        const glm::vec3 p = glm::cross(x, n);
        for (int j = 0; j < 19; ++j) {
            const int jj = j == 18 ? 0 : j;
            const bool ahead = jj <= 8;
            const float phi = ahead ? 0.125f * jj * pi : (1.0f + 0.125f * (jj - 9)) * pi;
            const float side = ahead ? 0.3f : -0.3f;
            const glm::vec3 station =
                centre + t * ((side + 0.39f * std::sin(phi)) * x + 0.39f * std::cos(phi) * n);
            const glm::vec3 d = unit_or(std::sin(phi) * x + std::cos(phi) * n, n);
            for (int k = 0; k < 7; ++k) {
                const float psi = 2.0f * pi * static_cast<float>(k % 6) / 6.0f;
                const glm::vec3 dir = std::cos(psi) * d + std::sin(psi) * p;
                out[m * ropes::chain_link_vertices + static_cast<std::size_t>(j) * 7 +
                    static_cast<std::size_t>(k)] =
                    vertex(station + 0.11f * t * dir, dir, {j / 18.0f, k / 6.0f}, x);
            }
        }
    }
}

}  // namespace

namespace ropes {

std::uint64_t rope_vertices(std::uint64_t segments) {
    return 9 * (3 * segments + 1);
}

common::Result<std::uint32_t> chain_links(std::string_view track, float length, float thickness) {
    const float quotient = length / (1.15f * thickness);
    if (!(quotient >= 0.0f)) return 0u;
    const double links = std::floor(static_cast<double>(quotient));
    if (links * static_cast<double>(chain_link_vertices) > static_cast<double>(index_budget))
        return common::fail(
            fmt::format("track '{}': a chain {} m long and {} m thick needs {} links, more than a "
                        "mesh holds",
                        track, length, thickness, links));
    return static_cast<std::uint32_t>(links);
}

void curve_through(std::span<const glm::vec3> p, std::vector<glm::vec3>& curve) {
    curve.clear();
    if (p.empty()) return;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const glm::vec3 p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1],
                        p3 = p[std::min(i + 2, p.size() - 1)];
        for (const float s : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f})
            curve.push_back(0.5f *
                            (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s * s +
                             (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s * s * s));
    }
    curve.push_back(p.back());
}

common::Result<Ropes> build(const game::track::Track& track, std::string_view name, ks::graph::Graph& graph,
                            ks::graph::NodeHandle root) {
    namespace gb = game::sim::bodies;
    Ropes out;
    std::array<std::vector<kelvane_math::TriangleDefinition>, 2> triangles;
    const gb::Pieces& pieces = track.pieces;
    for (std::size_t g = 0; g < pieces.pieces.size(); ++g) {
        const gb::PieceSpec& spec = pieces.pieces[g];
        std::uint64_t first_point = 0;
        for (std::size_t j = spec.joints.first; j < spec.joints.end && j < pieces.joints.size(); ++j) {
            const gb::JointSpec& joint = pieces.joints[j];
            const gb::RopeLinks* links = gb::links::links_of(joint);
            if (links == nullptr) continue;
            const auto* rope_spec = std::get_if<gb::RopeSpec>(&joint.kind);
            Rope rope;
            rope.group = g;
            rope.group_first_body = spec.bodies.first;
            rope.first_point = first_point;
            rope.point_count = static_cast<std::uint64_t>(links->count) + 1;
            rope.thickness = static_cast<float>(links->thickness.to_f64());
            rope.kind = links->look == gb::RopeLook::Chain ? 1 : 0;
            if (rope.kind == 1) {
                const float length = rope_spec ? static_cast<float>(rope_spec->length.to_f64()) : 0.0f;
                auto count = chain_links(name, length, rope.thickness);
                if (!count) return std::unexpected(count.error());
                rope.links = *count;
            }
            rope.body_end = RopeEnd{0, to_vec(joint.first.anchor), joint.a};
            rope.anchor_end = joint.b ? RopeEnd{0, to_vec(joint.second.anchor), *joint.b}
                                      : RopeEnd{1, to_vec(joint.second.anchor), 0};
            auto& vertices = out.meshes[rope.kind].vertices;
            rope.first_vertex = vertices.size();
            rope.vertex_count =
                rope.kind == 1 ? chain_link_vertices * rope.links : rope_vertices(links->count);
            if (rope.first_vertex + rope.vertex_count > index_budget)
                return common::fail(
                    fmt::format("track '{}': its ropes and chains need {} vertices, more than a "
                                "mesh holds",
                                name, rope.first_vertex + rope.vertex_count));
            StaticVertex blank;
            blank.normal = {0.0f, 1.0f, 0.0f};
            vertices.resize(vertices.size() + rope.vertex_count, blank);
            const auto v0 = static_cast<std::uint32_t>(rope.first_vertex);
            auto& tri = triangles[rope.kind];
            if (rope.kind == 0) {
                const std::uint32_t rings = static_cast<std::uint32_t>(3 * links->count + 1);
                for (std::uint32_t r = 0; r + 1 < rings; ++r)
                    for (std::uint32_t s = 0; s < 8; ++s) {
                        const std::uint32_t v = v0 + 9 * r + s;
                        tri.push_back({{v, v + 1, v + 9}});
                        tri.push_back({{v + 1, v + 10, v + 9}});
                    }
            } else {
                for (std::uint32_t l = 0; l < rope.links; ++l)
                    for (std::uint32_t st = 0; st < 18; ++st)
                        for (std::uint32_t s = 0; s < 6; ++s) {
                            const std::uint32_t v = v0 + 133 * l + 7 * st + s;
                            tri.push_back({{v, v + 1, v + 7}});
                            tri.push_back({{v + 1, v + 8, v + 7}});
                        }
            }
            out.ropes.push_back(rope);
            first_point += rope.point_count;
        }
    }

    for (std::uint8_t kind = 0; kind < 2; ++kind) {
        auto& batch = out.meshes[kind];
        if (batch.vertices.empty()) {
            batch.vertices.assign(3, StaticVertex{});
            triangles[kind] = {{{0, 1, 2}}};
        }
        auto buffer =
            ks::mesh::buffer::VertexBuffer::new_from_vertices(std::span<const StaticVertex>(batch.vertices));
        if (!buffer) common::panic("a rope vertex is a static vertex");
        auto data =
            ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
                std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(triangles[kind]))));
        auto material =
            kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
                kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
        {
            auto guard = material.untyped.lock();
            auto* m = dynamic_cast<kelvane_material::Material*>(guard->state.data());
            if (m == nullptr) common::panic("a material made in place is loaded");
            m->set_property("diffuseColor", kind == 0 ? kelvane_core::color::Color{176, 140, 88, 255}
                                                      : kelvane_core::color::Color{92, 94, 100, 255});
        }
        const bool shown =
            std::any_of(out.ropes.begin(), out.ropes.end(), [&](const Rope& r) { return r.kind == kind; });
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(
            ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(material).build());
        batch.node = ks::mesh::MeshBuilder(ks::base::BaseBuilder()
                                               .with_name(kind == 0 ? "ropes" : "chains")
                                               .with_visibility(shown)
                                               .with_enabled(true)
                                               .with_cast_shadows(true)
                                               .with_frustum_culling(false))
                         .with_surfaces(std::move(surfaces))
                         .build(graph);
        graph.link_nodes(batch.node, root);
    }
    common::log::info(log_target, "{} ropes and chains", out.ropes.size());
    return out;
}

}  // namespace ropes

void Ropes::place(ks::graph::Graph& graph,
                  std::span<const game::sim::Shared<game::sim::bodies::PieceRun>> pieces,
                  std::span<const game::sim::bodies::BodyPose> before, float alpha) {
    if (ropes.empty()) return;
    for (const Rope& rope : ropes) {
        if (rope.group >= pieces.size())
            common::panic(fmt::format("a rope's piece {} has no run", rope.group));
        const auto& piece = *pieces[rope.group];
        if (rope.first_point + rope.point_count > piece.links.size())
            common::panic(fmt::format("a rope's points end at {}, beyond its piece's {}",
                                      rope.first_point + rope.point_count, piece.links.size()));
        const Placed a = place_end(rope, rope.body_end, piece, before, alpha);
        const Placed b = place_end(rope, rope.anchor_end, piece, before, alpha);
        const glm::vec3 da = a.blended - a.now, db = b.blended - b.now;
        points.clear();
        const std::uint64_t n = rope.point_count;
        for (std::uint64_t k = 0; k < n; ++k) {
            const float t = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
            points.push_back(to_vec(piece.links[rope.first_point + k].position) + (1.0f - t) * da + t * db);
        }
        ropes::curve_through(points, curve);
        auto& vertices = meshes[rope.kind].vertices;
        if (rope.first_vertex + rope.vertex_count > vertices.size())
            common::panic("a rope's vertices lie past its mesh's");
        const std::span<StaticVertex> out(vertices.data() + rope.first_vertex, rope.vertex_count);
        if (rope.kind == 0)
            write_rope(rope, curve, out);
        else if (rope.links > 0)
            write_chain(rope, curve, lengths, out);
    }
    for (auto& batch : meshes) {
        auto* mesh = graph.try_get_mut(batch.node) ? graph.try_get_mut(batch.node)->cast_mut<ks::mesh::Mesh>()
                                                   : nullptr;
        if (mesh == nullptr || mesh->surfaces().empty()) common::panic("a rope node is a mesh");
        const auto& resource = *mesh->surfaces().front().data;
        auto guard = resource.untyped.lock();
        auto* data = guard->state.is_ok() ? dynamic_cast<ks::mesh::surface::SurfaceData*>(guard->state.data())
                                          : nullptr;
        if (data == nullptr) common::panic("lock timeout");
        if (data->vertex_buffer.vertex_size() != sizeof(StaticVertex))
            common::panic("a rope is built of static vertices");
        if (data->vertex_buffer.vertex_count() != batch.vertices.size())
            common::panic("a rope mesh holds as many vertices as its array");
        const auto write = data->vertex_buffer.modify();
        std::memcpy(write.raw_data_mut().data(), batch.vertices.data(),
                    batch.vertices.size() * sizeof(StaticVertex));
    }
}

}  // namespace client::scene
