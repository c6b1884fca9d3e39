#include "kelvane-impl/scene/mesh/surface/data.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::mesh::surface {

namespace kv = kelvane_core::visitor;
using buffer::VertexAttributeUsage;
using buffer::VertexViewRef;

namespace {

constexpr float f32_epsilon = std::numeric_limits<float>::epsilon();

// NoSuchVertex for the first triangle that names a vertex past the buffer.
std::expected<void, VertexFetchError> check_triangle_indices(const TriangleBuffer& triangles,
                                                             std::size_t vertex_count) {
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::uint32_t index : triangles.triangles()[t].indices) {
            if (index >= vertex_count) {
                return std::unexpected(
                    VertexFetchError{buffer::vertex_fetch_error::NoSuchVertex{t, index, vertex_count}});
            }
        }
    }
    return {};
}

// "[0.0, 1.5, -2.0]"
std::string vector_debug_text(glm::vec3 v) {
    return fmt::format("[{}, {}, {}]", common::debug_f32(v.x), common::debug_f32(v.y),
                       common::debug_f32(v.z));
}

// +1 for a positive value or +0, −1 for a negative value or −0, NaN for NaN.
float handedness_sign(float value) {
    if (std::isnan(value)) return value;
    return std::copysign(1.0f, value);
}

// M · (p, 1) and M · d, column by column: the same sums in the same order
// as the library's products, which the compiler left out of line here (a
// fifth of a whole transform went to the calls).
glm::vec4 moved_point(const glm::mat4& m, glm::vec3 p) {
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
}
glm::vec3 turned_direction(const glm::mat3& m, glm::vec3 d) {
    return m[0] * d.x + m[1] * d.y + m[2] * d.z;
}

}  // namespace

Uuid SurfaceData::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("8a23a414-e66d-4e12-9628-92c6ab49c2f0");
    return uuid;
}

SurfaceData SurfaceData::from_raw_mesh(const utils::RawMesh<StaticVertex>& mesh) {
    auto vertices = VertexBuffer::new_from_vertices(std::span<const StaticVertex>(mesh.vertices));
    if (!vertices)
        common::panic("Static vertices do not fit their own layout: " + vertices.error().to_string());
    return SurfaceData(std::move(*vertices), TriangleBuffer(mesh.triangles));
}

// Each operation looks its attributes up once, before its loop, and then
// reads and writes every vertex at those places: a lookup per vertex and per
// attribute cost more than the arithmetic.

std::expected<void, VertexFetchError> SurfaceData::calculate_normals() {
    auto access = vertex_buffer.modify();
    if (auto r = check_triangle_indices(geometry_buffer, vertex_buffer.vertex_count()); !r) return r;
    if (geometry_buffer.size() == 0) return {};
    const auto position = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!position) return std::unexpected(position.error());
    const auto normal_place = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Normal);
    if (!normal_place) return std::unexpected(normal_place.error());

    const auto views = access.iter_mut();
    for (const TriangleDefinition& triangle : geometry_buffer.triangles()) {
        const auto v0 = views[triangle[0]];
        const auto v1 = views[triangle[1]];
        const auto v2 = views[triangle[2]];
        const glm::vec3 p0 = v0.read_at(*position);
        const glm::vec3 cross = glm::cross(v1.read_at(*position) - p0, v2.read_at(*position) - p0);
        const glm::vec3 normal = cross / glm::length(cross);
        for (const auto& view : {v0, v1, v2}) view.write_at(*normal_place, normal);
    }
    return {};
}

std::expected<void, VertexFetchError> SurfaceData::calculate_tangents() {
    const std::size_t count = vertex_buffer.vertex_count();
    if (auto r = check_triangle_indices(geometry_buffer, count); !r) return r;
    std::vector<glm::vec3> tan1(count, glm::vec3(0.0f));  // directions of increasing u
    std::vector<glm::vec3> tan2(count, glm::vec3(0.0f));  // directions of increasing v

    // Without triangles no position or texture coordinate is read.
    if (geometry_buffer.size() != 0) {
        const auto position = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
        if (!position) return std::unexpected(position.error());
        const auto uv = vertex_buffer.place_of<glm::vec2>(VertexAttributeUsage::TexCoord0);
        if (!uv) return std::unexpected(uv.error());

        const auto views = vertex_buffer.iter();
        for (const TriangleDefinition& triangle : geometry_buffer.triangles()) {
            const std::array<VertexViewRef, 3> v = {views[triangle[0]], views[triangle[1]],
                                                    views[triangle[2]]};
            const std::array<glm::vec3, 3> p = {v[0].read_at(*position), v[1].read_at(*position),
                                                v[2].read_at(*position)};
            if (p[0] == p[1] || p[0] == p[2] || p[1] == p[2]) {
                kelvane_core::log::Log::writeln(
                    kelvane_core::log::MessageKind::Warning,
                    fmt::format("Degenerated triangle found when calculating tangents. Lighting may be "
                                "incorrect! Triangle indices: TriangleDefinition([{}, {}, {}]). Triangle "
                                "vertices: {} {} {}",
                                triangle[0], triangle[1], triangle[2], vector_debug_text(p[0]),
                                vector_debug_text(p[1]), vector_debug_text(p[2])));
            }
            const std::array<glm::vec2, 3> w = {v[0].read_at(*uv), v[1].read_at(*uv), v[2].read_at(*uv)};

            const glm::vec3 e1 = p[1] - p[0];
            const glm::vec3 e2 = p[2] - p[0];
            const float s1 = w[1].x - w[0].x;
            const float s2 = w[2].x - w[0].x;
            const float t1 = w[1].y - w[0].y;
            const float t2 = w[2].y - w[0].y;
            const float r = 1.0f / (s1 * t2 - s2 * t1);
            const glm::vec3 sdir = (t2 * e1 - t1 * e2) * r;
            const glm::vec3 tdir = (s1 * e2 - s2 * e1) * r;
            for (std::uint32_t index : triangle.indices) {
                tan1[index] += sdir;
                tan2[index] += tdir;
            }
        }
    }

    auto access = vertex_buffer.modify();
    if (count == 0) return {};
    const auto normal_place = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Normal);
    if (!normal_place) return std::unexpected(normal_place.error());
    const auto tangent_place = vertex_buffer.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
    if (!tangent_place) return std::unexpected(tangent_place.error());
    const auto mutable_views = access.iter_mut();
    for (std::size_t k = 0; k < count; ++k) {
        const auto view = mutable_views[k];
        const glm::vec3 n = view.read_at(*normal_place);
        const glm::vec3 t = tan1[k];
        // Gram-Schmidt: the part of t across the normal.
        const glm::vec3 across = t - n * glm::dot(n, t);
        const float length = glm::length(across);
        const glm::vec3 direction = length <= f32_epsilon ? glm::vec3(0.0f, 1.0f, 0.0f) : across / length;
        const float handedness = handedness_sign(glm::dot(glm::cross(n, t), tan2[k]));
        view.write_at(*tangent_place, glm::vec4(direction, handedness));
    }
    return {};
}

std::expected<void, VertexFetchError> SurfaceData::transform_geometry(const glm::mat4& transform) {
    const glm::mat4 normal_matrix =
        glm::determinant(transform) == 0.0f ? glm::mat4(0.0f) : glm::transpose(glm::inverse(transform));
    const glm::mat3 direction_matrix(normal_matrix);

    auto access = vertex_buffer.modify();
    if (vertex_buffer.vertex_count() == 0) return {};
    // All three are found before any vertex changes: a buffer without one of
    // them is left whole.
    const auto position = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
    if (!position) return std::unexpected(position.error());
    const auto normal_place = vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Normal);
    if (!normal_place) return std::unexpected(normal_place.error());
    const auto tangent_place = vertex_buffer.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
    if (!tangent_place) return std::unexpected(tangent_place.error());

    for (const auto view : access.iter_mut()) {
        const glm::vec4 moved = moved_point(transform, view.read_at(*position));
        const glm::vec3 placed = moved.w != 0.0f ? glm::vec3(moved) / moved.w : glm::vec3(moved);
        view.write_at(*position, placed);
        view.write_at(*normal_place, turned_direction(direction_matrix, view.read_at(*normal_place)));
        const glm::vec4 tangent = view.read_at(*tangent_place);
        view.write_at(*tangent_place,
                      glm::vec4(turned_direction(direction_matrix, glm::vec3(tangent)), tangent.w));
    }
    return {};
}

kv::VisitResult SurfaceData::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = vertex_buffer.visit("VertexBuffer", visitor); !r) return r;
    if (auto r = geometry_buffer.visit("GeometryBuffer", visitor); !r) return r;
    if (visitor.is_reading()) {
        // Drawn as they stand, such indices would read past the vertex
        // buffer on the graphics card.
        if (std::string problem = index_problem(); !problem.empty())
            return kv::fail(kv::VisitError::user(std::move(problem)));
    }
    return {};
}

std::string SurfaceData::index_problem() const {
    const std::uint32_t count = vertex_buffer.vertex_count();
    const std::vector<kelvane_math::TriangleDefinition>& triangles = geometry_buffer.triangles();
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const std::uint32_t index : triangles[t].indices) {
            if (index >= count)
                return fmt::format(
                    "Triangle {} of the surface names vertex {}, but the surface has {} vertices.", t, index,
                    count);
        }
    }
    return {};
}

std::expected<void, std::string> SurfaceData::save(const std::filesystem::path& path) {
    kv::Visitor visitor;
    if (auto r = visit("SurfaceData", visitor); !r) return std::unexpected(r.error().to_string());
    if (auto r = visitor.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::string SurfaceData::debug() const {
    return debug_text(*this);
}

std::unique_ptr<kelvane_resource::ResourceData> SurfaceData::try_clone_box() const {
    return std::make_unique<SurfaceData>(*this);
}

std::string debug_text(const SurfaceData& data) {
    return fmt::format(
        "SurfaceData {{ vertex_buffer: {}, geometry_buffer: {}, blend_shapes_container: {}, cache_index: {} "
        "}}",
        debug_text(data.vertex_buffer), debug_text(data.geometry_buffer),
        data.blend_shapes_container ? "Some(" + debug_text(*data.blend_shapes_container) + ")"
                                    : std::string("None"),
        data.cache_index()->debug());
}

void register_surface_data_constructor(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<SurfaceData>();
}

}  // namespace kelvane_impl::scene::mesh::surface
