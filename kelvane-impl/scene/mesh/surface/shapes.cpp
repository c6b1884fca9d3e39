// The procedural shapes and the built-in surfaces made of them. The sphere,
// cylinder and cone weld their corners through the raw mesh builder, so the
// order in which corners are inserted below is part of the result (it fixes
// the vertex order); keep it.

#include "kelvane-impl/scene/mesh/surface/shapes.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/surface/loader.hpp"

namespace kelvane_impl::scene::mesh::surface {

namespace {

constexpr float shape_pi = 3.1415927f;
constexpr float shape_two_pi = 6.2831855f;

// Tangents, then the transform: every maker's last two steps. The layout is
// always StaticVertex's, so either failing is a broken invariant.
SurfaceData finish_shape(SurfaceData data, const glm::mat4& transform) {
    if (auto r = data.calculate_tangents(); !r)
        common::panic("A procedural shape lacks tangent inputs: " + r.error().to_string());
    if (auto r = data.transform_geometry(transform); !r)
        common::panic("A procedural shape cannot be transformed: " + r.error().to_string());
    return data;
}

SurfaceData surface_of_vertices(const std::vector<StaticVertex>& vertices,
                                std::vector<TriangleDefinition> triangles) {
    auto buffer = VertexBuffer::new_from_vertices(std::span<const StaticVertex>(vertices));
    if (!buffer) common::panic("Static vertices do not fit their own layout: " + buffer.error().to_string());
    return SurfaceData(std::move(*buffer), TriangleBuffer(std::move(triangles)));
}

using ShapeBuilder = utils::RawMeshBuilder<StaticVertex>;

void insert_corner(ShapeBuilder& builder, glm::vec3 position, glm::vec2 uv, glm::vec3 normal) {
    builder.insert(StaticVertex::from_pos_uv_normal(position, uv, normal));
}

SurfaceData built_quad() {
    const glm::vec3 n(0.0f, 0.0f, -1.0f);
    const std::vector<StaticVertex> vertices = {
        StaticVertex::from_pos_uv_normal({-0.5f, 0.5f, 0.0f}, {1.0f, 1.0f}, n),
        StaticVertex::from_pos_uv_normal({0.5f, 0.5f, 0.0f}, {0.0f, 1.0f}, n),
        StaticVertex::from_pos_uv_normal({0.5f, -0.5f, 0.0f}, {0.0f, 0.0f}, n),
        StaticVertex::from_pos_uv_normal({-0.5f, -0.5f, 0.0f}, {1.0f, 0.0f}, n),
    };
    return finish_shape(surface_of_vertices(vertices, {{{0, 1, 2}}, {{0, 2, 3}}}), glm::mat4(1.0f));
}

SurfaceData built_torus() {
    constexpr float ring_radius = 1.0f;
    constexpr float tube_radius = 0.25f;
    constexpr std::uint32_t segments = 32;
    std::vector<StaticVertex> vertices;
    vertices.reserve((segments + 1) * (segments + 1));
    for (std::uint32_t i = 0; i <= segments; ++i) {
        const float a = static_cast<float>(i) * 0.03125f * shape_two_pi;
        const float ring_distance = ring_radius + tube_radius * std::cos(a);
        const float y = tube_radius * std::sin(a);
        for (std::uint32_t j = 0; j <= segments; ++j) {
            const float b = static_cast<float>(j) * 0.03125f * shape_two_pi;
            const glm::vec3 position(ring_distance * std::cos(b), y, ring_distance * std::sin(b));
            const glm::vec3 tube_centre(ring_radius * std::cos(b), 0.0f, ring_radius * std::sin(b));
            const glm::vec3 outward = position - tube_centre;
            const float length = glm::length(outward);
            const glm::vec3 normal =
                length <= std::numeric_limits<float>::epsilon() ? glm::vec3(0.0f) : outward / length;
            vertices.push_back(StaticVertex::from_pos_uv_normal(
                position, {static_cast<float>(j) / 32.0f, static_cast<float>(i) / 32.0f}, normal));
        }
    }
    std::vector<TriangleDefinition> triangles;
    triangles.reserve(2 * segments * segments);
    constexpr std::uint32_t row = segments + 1;
    for (std::uint32_t i = 1; i <= segments; ++i) {
        for (std::uint32_t j = 1; j <= segments; ++j) {
            triangles.push_back({{row * i + j, row * (i - 1) + j - 1, row * i + j - 1}});
            triangles.push_back({{row * i + j, row * (i - 1) + j, row * (i - 1) + j - 1}});
        }
    }
    return finish_shape(surface_of_vertices(vertices, std::move(triangles)), glm::mat4(1.0f));
}

SurfaceResource external_surface(std::string_view uuid, SurfaceData data) {
    return SurfaceResource(kelvane_resource::UntypedResource(kelvane_resource::ResourceHeader{
        *Uuid::parse(uuid), kelvane_resource::ResourceKind::External,
        kelvane_resource::ResourceState::ok(std::make_unique<SurfaceData>(std::move(data)))}));
}

BuiltInSurface built_in_surface(std::string_view id, std::string_view uuid, SurfaceData data) {
    return BuiltInSurface{std::filesystem::path(std::string(id)), std::nullopt,
                          external_surface(uuid, std::move(data))};
}

}  // namespace

SurfaceData SurfaceData::make_cube(const glm::mat4& transform) {
    struct Face {
        glm::vec3 normal;
        std::array<glm::vec3, 4> corners;
        std::array<TriangleDefinition, 2> triangles;
    };
    const std::array<Face, 6> faces = {{
        {{0, 0, 1},
         {{{-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}}},
         {{{{2, 1, 0}}, {{3, 2, 0}}}}},
        {{0, 0, -1},
         {{{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}}},
         {{{{4, 5, 6}}, {{4, 6, 7}}}}},
        {{-1, 0, 0},
         {{{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}}},
         {{{{10, 9, 8}}, {{11, 10, 8}}}}},
        {{1, 0, 0},
         {{{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}}},
         {{{{12, 13, 14}}, {{12, 14, 15}}}}},
        {{0, 1, 0},
         {{{-.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}}},
         {{{{18, 17, 16}}, {{19, 18, 16}}}}},
        {{0, -1, 0},
         {{{-.5f, -.5f, .5f}, {-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}}},
         {{{{20, 21, 22}}, {{20, 22, 23}}}}},
    }};
    constexpr std::array<glm::vec2, 4> face_uvs = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    std::vector<StaticVertex> vertices;
    std::vector<TriangleDefinition> triangles;
    for (const Face& face : faces) {
        for (std::size_t c = 0; c < 4; ++c)
            vertices.push_back(StaticVertex::from_pos_uv_normal(face.corners[c], face_uvs[c], face.normal));
        triangles.insert(triangles.end(), face.triangles.begin(), face.triangles.end());
    }
    return finish_shape(surface_of_vertices(vertices, std::move(triangles)), transform);
}

SurfaceData SurfaceData::make_sphere(std::size_t slices, std::size_t stacks, float r,
                                     const glm::mat4& transform) {
    const float d_theta = shape_pi / static_cast<float>(stacks);
    const float d_phi = shape_two_pi / static_cast<float>(slices);
    const float tu = 1.0f / static_cast<float>(slices);
    const float tv = 1.0f / static_cast<float>(stacks);
    ShapeBuilder builder(slices * stacks, 3 * slices * stacks);
    // Every vertex's normal is its own position: length r, not normalised.
    const auto corner = [&builder](glm::vec3 position, glm::vec2 uv) {
        insert_corner(builder, position, uv, position);
    };
    for (std::size_t i = 0; i < stacks; ++i) {
        const auto fi = static_cast<float>(i);
        for (std::size_t j = 0; j < slices; ++j) {
            const auto fj = static_cast<float>(j);
            const float k0 = r * std::sin(d_theta * fi);
            const float k3 = r * std::cos(d_theta * fi);
            const float k4 = r * std::sin(d_theta * (fi + 1.0f));
            const float k7 = r * std::cos(d_theta * (fi + 1.0f));
            const float k1 = std::cos(d_phi * fj);
            const float k2 = std::sin(d_phi * fj);
            const float k5 = std::cos(d_phi * (fj + 1.0f));
            const float k6 = std::sin(d_phi * (fj + 1.0f));
            if (i + 1 != stacks) {
                corner({k0 * k1, k0 * k2, k3}, {tu * fj, tv * fi});
                corner({k4 * k1, k4 * k2, k7}, {tu * fj, tv * (fi + 1.0f)});
                corner({k4 * k5, k4 * k6, k7}, {tu * (fj + 1.0f), tv * (fi + 1.0f)});
            }
            if (i != 0) {
                corner({k4 * k5, k4 * k6, k7}, {tu * (fj + 1.0f), tv * (fi + 1.0f)});
                corner({k0 * k5, k0 * k6, k3}, {tu * (fj + 1.0f), tv * fi});
                corner({k0 * k1, k0 * k2, k3}, {tu * fj, tv * fi});
            }
        }
    }
    return finish_shape(from_raw_mesh(std::move(builder).build()), transform);
}

SurfaceData SurfaceData::make_cylinder(std::size_t sides, float r, const glm::mat4& transform) {
    const float d_phi = shape_two_pi / static_cast<float>(sides);
    const float du = 1.0f / static_cast<float>(sides);
    ShapeBuilder builder(3 * sides, 3 * sides);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 down(0.0f, -1.0f, 0.0f);
    for (std::size_t i = 0; i < sides; ++i) {
        const auto fi = static_cast<float>(i);
        const float c0 = std::cos(d_phi * fi);
        const float s0 = std::sin(d_phi * fi);
        const float c1 = std::cos(d_phi * (fi + 1.0f));
        const float s1 = std::sin(d_phi * (fi + 1.0f));
        const float x0 = r * c0, z0 = r * s0, x1 = r * c1, z1 = r * s1;
        const glm::vec2 q0(0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
        const glm::vec2 q1(0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
        const float u0 = du * fi;
        const float u1 = du * (fi + 1.0f);
        insert_corner(builder, {x1, 1, z1}, q1, up);
        insert_corner(builder, {x0, 1, z0}, q0, up);
        insert_corner(builder, {0, 1, 0}, {0.5f, 0.5f}, up);
        insert_corner(builder, {x0, 0, z0}, q0, down);
        insert_corner(builder, {x1, 0, z1}, q1, down);
        insert_corner(builder, {0, 0, 0}, {0.5f, 0.5f}, down);
        // A side corner's normal is its own (x, 0, z): length r.
        const glm::vec3 side0(x0, 0, z0);
        const glm::vec3 side1(x1, 0, z1);
        insert_corner(builder, {x0, 0, z0}, {u0, 0}, side0);
        insert_corner(builder, {x0, 1, z0}, {u0, 1}, side0);
        insert_corner(builder, {x1, 0, z1}, {u1, 0}, side1);
        insert_corner(builder, {x1, 0, z1}, {u1, 0}, side1);
        insert_corner(builder, {x0, 1, z0}, {u0, 1}, side0);
        insert_corner(builder, {x1, 1, z1}, {u1, 1}, side1);
    }
    return finish_shape(from_raw_mesh(std::move(builder).build()), transform);
}

SurfaceData SurfaceData::make_cone(std::size_t sides, float r, const glm::mat4& transform) {
    const float d_phi = shape_two_pi / static_cast<float>(sides);
    const float du = 1.0f / static_cast<float>(sides);
    ShapeBuilder builder(3 * sides, 3 * sides);
    const glm::vec3 apex(0.0f, 1.0f, 0.0f);
    const glm::vec3 down(0.0f, -1.0f, 0.0f);
    for (std::size_t i = 0; i < sides; ++i) {
        const auto fi = static_cast<float>(i);
        const float c0 = std::cos(d_phi * fi);
        const float s0 = std::sin(d_phi * fi);
        const float c1 = std::cos(d_phi * (fi + 1.0f));
        const float s1 = std::sin(d_phi * (fi + 1.0f));
        const glm::vec3 p0(r * c0, 0.0f, r * s0);
        const glm::vec3 p1(r * c1, 0.0f, r * s1);
        const glm::vec2 q0(0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
        const glm::vec2 q1(0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
        const float u0 = du * fi;
        const float u1 = du * (fi + 1.0f);
        const glm::vec3 d = p1 - p0;
        insert_corner(builder, {0, 0, 0}, {0.5f, 0.5f}, down);
        insert_corner(builder, p0, q0, down);
        insert_corner(builder, p1, q1, down);
        // The face's cross products, not normalised.
        insert_corner(builder, apex, {0.5f, 0.0f}, glm::cross(apex - p0, d));
        insert_corner(builder, p1, {u1, 1.0f}, glm::cross(apex - p1, d));
        insert_corner(builder, p0, {u0, 1.0f}, glm::cross(apex - p0, d));
    }
    return finish_shape(from_raw_mesh(std::move(builder).build()), transform);
}

SurfaceData SurfaceData::make_unit_xy_quad() {
    const glm::vec3 n(0.0f, 0.0f, 1.0f);
    const std::vector<StaticVertex> vertices = {
        StaticVertex::from_pos_uv_normal({0, 0, 0}, {0, 1}, n),
        StaticVertex::from_pos_uv_normal({1, 0, 0}, {1, 1}, n),
        StaticVertex::from_pos_uv_normal({1, 1, 0}, {1, 0}, n),
        StaticVertex::from_pos_uv_normal({0, 1, 0}, {0, 0}, n),
    };
    return surface_of_vertices(vertices, {{{0, 1, 2}}, {{0, 2, 3}}});
}

const BuiltInSurface& cube() {
    static const BuiltInSurface value = built_in_surface(
        "Cube Surface", "d3a4604a-e1c6-430b-b524-8d3213723952", SurfaceData::make_cube(glm::mat4(1.0f)));
    return value;
}

const BuiltInSurface& quad() {
    static const BuiltInSurface value =
        built_in_surface("Quad Surface", "a124317f-640b-4c1b-9fdc-af62f745eeba", built_quad());
    return value;
}

const BuiltInSurface& sphere() {
    static const BuiltInSurface value =
        built_in_surface("Sphere Surface", "ff1811ba-b9ad-4c37-89b8-503f79aaa4bd",
                         SurfaceData::make_sphere(32, 32, 1.0f, glm::mat4(1.0f)));
    return value;
}

const BuiltInSurface& cylinder() {
    static const BuiltInSurface value =
        built_in_surface("Cylinder Surface", "16300ec8-4446-41a7-8ad6-9b45428d0b1b",
                         SurfaceData::make_cylinder(32, 1.0f, glm::mat4(1.0f)));
    return value;
}

const BuiltInSurface& cone() {
    static const BuiltInSurface value =
        built_in_surface("Cone Surface", "e4e79405-39c5-4fe4-ba3e-c961f3d7379e",
                         SurfaceData::make_cone(32, 1.0f, glm::mat4(1.0f)));
    return value;
}

const BuiltInSurface& torus() {
    static const BuiltInSurface value =
        built_in_surface("Torus Surface", "d2bb5455-c72e-475d-90da-e3a7bd5b7d07", built_torus());
    return value;
}

void register_built_in_surfaces(kelvane_resource::BuiltInResourcesContainer& container) {
    for (const BuiltInSurface* built : {&cube(), &quad(), &cylinder(), &sphere(), &cone(), &torus()}) {
        container.add(*built);
    }
}

void register_surfaces(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<SurfaceDataLoader>());
    register_surface_data_constructor(*state->constructors()->safe_lock());
    register_built_in_surfaces(state->built_in_resources);
}

}  // namespace kelvane_impl::scene::mesh::surface
