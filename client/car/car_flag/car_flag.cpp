#include "client/car/car_flag/car_flag.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "client/car/car_flag/flag_list.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::car::car_flag {

namespace {

namespace ks = kelvane_impl::scene;
using kelvane_impl::scene::mesh::buffer::VertexBuffer;

constexpr double substep_threshold = 0.008333332333333334;  // 1/120 less a nanosecond
constexpr std::size_t settling_steps = 360;                 // 3 s
constexpr float two_pi = 6.2831855f;

glm::vec2 shortened(glm::vec2 v, float most) {
    const float length = glm::length(v);
    return length > most ? v * (most / length) : v;
}

glm::vec3 shortened(glm::vec3 v, float most) {
    const float length = glm::length(v);
    return length > most ? v * (most / length) : v;
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

std::uint64_t static_layout_hash() {
    static const std::uint64_t hash = [] {
        const StaticVertex one{};
        auto buffer = VertexBuffer::new_from_vertices<StaticVertex>(std::span<const StaticVertex>(&one, 1));
        if (!buffer) common::panic("a static vertex matches the static layout");
        return buffer->layout_hash();
    }();
    return hash;
}

ks::mesh::surface::SurfaceResource surface_of(const std::vector<StaticVertex>& vertices,
                                              std::vector<kelvane_math::TriangleDefinition> triangles) {
    auto buffer = VertexBuffer::new_from_vertices<StaticVertex>(std::span<const StaticVertex>(vertices));
    if (!buffer) common::panic("a static vertex matches the static layout");
    return ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
        std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(triangles))));
}

NodeHandle flag_mesh(ks::graph::Graph& graph, std::string_view name, ks::mesh::surface::SurfaceResource data,
                     kelvane_material::MaterialResource material, bool shadows, NodeHandle parent) {
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(
        ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(std::move(material)).build());
    const NodeHandle handle =
        ks::mesh::MeshBuilder(
            ks::base::BaseBuilder().with_name(name).with_frustum_culling(false).with_cast_shadows(shadows))
            .with_surfaces(std::move(surfaces))
            .build(graph);
    graph.link_nodes(handle, parent);
    return handle;
}

void mark_render_two(ks::graph::Graph& graph, NodeHandle handle) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) common::panic("a car's node is in the scene");
    node->base_mut().render_mask.set_value_and_mark(ks::graph::physics::BitMask{2});
}

// Overwrites the mesh's vertices in place and marks them changed.
void rewrite(ks::graph::Graph& graph, NodeHandle handle, const std::vector<StaticVertex>& vertices,
             const char* not_a_mesh, const char* not_static) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) common::panic("a car's node is in the scene");
    const auto* mesh = node->cast<ks::mesh::Mesh>();
    if (mesh == nullptr) common::panic(not_a_mesh);
    if (mesh->surfaces().empty()) common::panic(not_static);
    auto locked = ks::mesh::lock_loaded(*mesh->surfaces().front().data);
    if (!locked) common::panic(not_static);
    VertexBuffer& buffer = locked->data.vertex_buffer;
    if (buffer.vertex_size() != sizeof(StaticVertex) || buffer.vertex_count() != vertices.size() ||
        buffer.layout_hash() != static_layout_hash())
        common::panic(not_static);
    const auto access = buffer.modify();
    const std::span<std::uint8_t> bytes = access.raw_data_mut();
    std::memcpy(bytes.data(), vertices.data(), vertices.size() * sizeof(StaticVertex));
}

}  // namespace

void mast_tube(glm::vec3 bend, std::vector<StaticVertex>& vertices, float length) {
    vertices.clear();
    const glm::vec3 e1(1.0f, 0.0f, 0.0f);
    glm::vec3 axis(0.0f, 1.0f, 0.0f), n1(1.0f, 0.0f, 0.0f), n2(0.0f, 0.0f, -1.0f);
    const auto around = [&](glm::vec3 centre, float theta) {
        return std::pair{centre + mast_radius * (n1 * std::cos(theta) + n2 * std::sin(theta)),
                         n1 * std::cos(theta) + n2 * std::sin(theta)};
    };
    for (int e = 0; e <= 8; ++e) {
        const float g = static_cast<float>(e) / 8.0f;
        const glm::vec3 centre = g * g * bend + glm::vec3(0.0f, g * length, 0.0f);
        axis = glm::normalize(2.0f * g * bend + glm::vec3(0.0f, length, 0.0f));
        n1 = glm::normalize(e1 - glm::dot(axis, e1) * axis);
        n2 = glm::cross(axis, n1);
        for (int k = 0; k <= 8; ++k) {
            const float theta = static_cast<float>(k) * two_pi / 8.0f;
            const auto [position, normal] = around(centre, theta);
            StaticVertex v =
                StaticVertex::from_pos_uv_normal(position, {static_cast<float>(k) * 0.125f, g}, normal);
            v.tangent = glm::vec4(axis, 1.0f);
            vertices.push_back(v);
        }
    }
    const glm::vec3 tip = bend + glm::vec3(0.0f, length, 0.0f);
    StaticVertex top = StaticVertex::from_pos_uv_normal(tip, {0.5f, 1.0f}, axis);
    top.tangent = glm::vec4(n1, 1.0f);
    vertices.push_back(top);
    for (int k = 0; k <= 8; ++k) {
        const float theta = static_cast<float>(k) * two_pi / 8.0f;
        StaticVertex v = StaticVertex::from_pos_uv_normal(around(tip, theta).first,
                                                          {static_cast<float>(k) * 0.125f, 1.0f}, axis);
        v.tangent = glm::vec4(n1, 1.0f);
        vertices.push_back(v);
    }
}

std::optional<CarFlag> CarFlag::build(ks::graph::Graph& graph, NodeHandle parent, glm::vec3 foot, bool big,
                                      float lean, float top, std::string_view key,
                                      kelvane_material::MaterialResource cloth_material,
                                      kelvane_material::MaterialResource mast_material) {
    // 1: a key of no flag lets both materials go with this call.
    const std::optional<std::uint32_t> index = flag_index(key);
    if (!index) return std::nullopt;

    // 2, 3: the flag's size and the mast's length.
    const float h = big ? 0.51f : 0.3f;
    const float w = h * 1.3333334f;
    const float length = (top - foot.y) / std::cos(lean) + h;
    if (!(length > h))
        common::panic(fmt::format("the flag's mast would be {} m tall for a flag {} m high", length, h));

    CarFlag flag;
    flag.body_top = &car_mesh::body_top();
    flag.parent = parent;
    flag.foot = foot;
    flag.length = length;
    flag.rotation = glm::quat(std::cos(lean / 2.0f), 0.0f, 0.0f, std::sin(lean / 2.0f));

    // 4: the pivot the mast stands on.
    flag.pivot = ks::pivot::PivotBuilder(ks::base::BaseBuilder()
                                             .with_name("car_flag")
                                             .with_local_transform(ks::transform::TransformBuilder()
                                                                       .with_local_position(foot)
                                                                       .with_local_rotation(flag.rotation)
                                                                       .build()))
                     .build(graph);
    graph.link_nodes(flag.pivot, parent);

    // 5: the mast, straight.
    flag.mast_vertices.reserve(mast_vertex_count);
    mast_tube(glm::vec3(0.0f), flag.mast_vertices, length);
    std::vector<kelvane_math::TriangleDefinition> mast_triangles;
    mast_triangles.reserve(mast_triangle_count);
    for (std::uint32_t k = 0; k < 8; ++k)
        for (std::uint32_t s = 0; s < 8; ++s) {
            const std::uint32_t i = 9 * k + s;
            mast_triangles.push_back({{i, i + 1, i + 9}});
            mast_triangles.push_back({{i + 1, i + 10, i + 9}});
        }
    for (std::uint32_t s = 0; s < 8; ++s) mast_triangles.push_back({{81, 82 + s, 83 + s}});
    flag.mast_node =
        flag_mesh(graph, "car_flag_mast", surface_of(flag.mast_vertices, std::move(mast_triangles)),
                  std::move(mast_material), true, flag.pivot);

    // 6: the cloth, flat along the pivot's -z, its picture on both faces.
    const glm::vec2 origin = picture_origin(*index);
    flag.cloth_vertices.resize(cloth_vertex_count);
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 0; c < cloth_columns; ++c) {
            const float fr = static_cast<float>(r), fc = static_cast<float>(c);
            const glm::vec3 position(0.0f, length - h * fr / 10.0f, -w * fc / 15.0f);
            const glm::vec2 uv =
                origin + glm::vec2(fc / 15.0f * 255.0f / atlas_width, fr / 10.0f * 191.0f / atlas_height);
            StaticVertex front = StaticVertex::from_pos_uv_normal(position, uv, {-1.0f, 0.0f, 0.0f});
            front.tangent = {0.0f, 0.0f, -1.0f, 1.0f};
            StaticVertex back = StaticVertex::from_pos_uv_normal(position, uv, {1.0f, 0.0f, 0.0f});
            back.tangent = {0.0f, 0.0f, -1.0f, -1.0f};
            const std::size_t i = cloth_columns * r + c;
            flag.cloth_vertices[i] = front;
            flag.cloth_vertices[cloth_particles + i] = back;
            flag.local_positions[i] = position;
        }
    std::vector<kelvane_math::TriangleDefinition> cloth_triangles;
    cloth_triangles.reserve(cloth_triangle_count);
    for (std::uint32_t side = 0; side < 2; ++side)
        for (std::uint32_t r = 0; r < 10; ++r)
            for (std::uint32_t c = 0; c < 15; ++c) {
                const std::uint32_t i = 16 * r + c;
                if (side == 0) {
                    cloth_triangles.push_back({{i, i + 1, i + 16}});
                    cloth_triangles.push_back({{i + 1, i + 17, i + 16}});
                } else {
                    const std::uint32_t j = i + 176;
                    cloth_triangles.push_back({{j, j + 16, j + 1}});
                    cloth_triangles.push_back({{j + 1, j + 16, j + 17}});
                }
            }
    flag.cloth_node =
        flag_mesh(graph, "car_flag_cloth", surface_of(flag.cloth_vertices, std::move(cloth_triangles)),
                  std::move(cloth_material), false, flag.pivot);

    // 7.
    for (const NodeHandle handle : {flag.pivot, flag.mast_node, flag.cloth_node})
        mark_render_two(graph, handle);

    // 8: the cloth's own noise differs from car to car and flag to flag.
    flag.cloth = Cloth::make(w, h, (parent.index * 0x9E3779B9u) ^ *index);
    return flag;
}

namespace {

// 3, 4: whether the cloth starts afresh: on its first frame, after a
// value went bad, or when the mast jumped further than the car drove.
bool needs_reset(const Cloth& cloth, const FlagFrame& frame, glm::vec3 v, float dt) {
    if (!cloth.last_frame.has_value()) return true;
    for (const glm::vec3& p : cloth.positions)
        if (!finite(p)) return true;
    if (!finite(cloth.bend) || !finite(cloth.bend_velocity)) return true;
    const LastFrame& last = *cloth.last_frame;
    return glm::length(frame.origin - (last.frame.origin + v * dt)) > glm::length(v) * dt + 2.0f;
}

// 5: a sudden change of speed kicks the mast's tip; gives the car's
// acceleration the cloth feels.
glm::vec3 kick_mast(Cloth& cloth, const FlagFrame& frame, glm::vec3 n, glm::vec3 v, float dtc) {
    const glm::vec3 change = v - cloth.last_frame->velocity;
    cloth.bend_velocity += shortened(-1.2892096f * glm::vec2(glm::dot(n, change), glm::dot(frame.b, change)),
                                     0.5f * frame.length * 0.17632699f * 35.562828f);
    return dtc > 0.0f ? shortened(change / dtc, 60.0f) : glm::vec3(0.0f);
}

// 6: laid out hanging 0.9 rad below the horizontal with a slight ripple,
// then three seconds of settling in still air.
void lay_out(Cloth& cloth, const FlagFrame& frame, const ClothBody& body, glm::vec3 n) {
    cloth.bend = cloth.bend_velocity = glm::vec2(0.0f);
    const float dx = cloth.width / 15.0f, dy = cloth.height / 10.0f;
    const glm::vec3 hang = std::cos(0.9f) * frame.b - std::sin(0.9f) * frame.a;
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 0; c < cloth_columns; ++c) {
            const float fr = static_cast<float>(r), fc = static_cast<float>(c);
            const glm::vec3 p = mast_line(frame, glm::vec2(0.0f), 1.0f - fr * dy / frame.length) +
                                fc * dx * hang +
                                fc / 15.0f * 0.01f * cloth.width * std::sin(1.3f * fc + 0.7f * fr) * n;
            cloth.positions[cloth_columns * r + c] = cloth.previous[cloth_columns * r + c] = p;
        }
    cloth.lie_on(frame, body, std::numeric_limits<float>::infinity());
    const float wind = cloth.wind;
    const double time = cloth.time;
    cloth.wind = 0.0f;
    cloth.damping = 0.01f;
    for (std::size_t i = 0; i < settling_steps; ++i)
        cloth.substep(frame, glm::vec3(0.0f), glm::vec3(0.0f), body);
    cloth.wind = wind;
    cloth.time = time;
    cloth.damping = 0.002f;
    cloth.previous = cloth.positions;
}

// 8: the cloth's two faces from the particles in the pivot's space, each
// particle's normal and tangent across its neighbours.
void cloth_faces(CarFlag& flag) {
    const auto at = [&](std::size_t row, std::size_t column) {
        return flag.local_positions[cloth_columns * row + column];
    };
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 0; c < cloth_columns; ++c) {
            const glm::vec3 dh = at(r, std::min<std::size_t>(c + 1, 15)) - at(r, c == 0 ? 0 : c - 1);
            const glm::vec3 dv = at(std::min<std::size_t>(r + 1, 10), c) - at(r == 0 ? 0 : r - 1, c);
            const std::size_t i = cloth_columns * r + c;
            StaticVertex& front = flag.cloth_vertices[i];
            StaticVertex& back = flag.cloth_vertices[cloth_particles + i];
            const glm::vec3 across = glm::cross(dh, dv);
            const float across_length = glm::length(across);
            if (across_length > 1e-12f) front.normal = across / across_length;
            const float along = glm::length(dh);
            const glm::vec3 tangent = along > 1e-12f ? dh / along : glm::vec3(0.0f, 0.0f, -1.0f);
            front.position = back.position = flag.local_positions[i];
            back.normal = -front.normal;
            front.tangent = glm::vec4(tangent, 1.0f);
            back.tangent = glm::vec4(tangent, -1.0f);
        }
}

}  // namespace

void CarFlag::advance(ks::graph::Graph& graph, float frame_seconds, glm::vec3 car_velocity) {
    const auto* node = graph.try_get(parent);
    if (node == nullptr) common::panic("a car's node is in the scene");
    const glm::mat4 world = node->base().global_transform;
    const glm::mat3 m(world);
    // 1: a parent scaled to nothing freezes the flag.
    if (glm::determinant(m) == 0.0f) return;
    const auto placed = [&](glm::vec3 p) {
        const glm::vec4 h = world * glm::vec4(p, 1.0f);
        return glm::vec3(h) / h.w;
    };
    const float dt = std::fmax(frame_seconds, 0.0f);
    const float dtc = std::fmin(dt, 0.05f);

    // 2: the mast's frame and the body in world space.
    FlagFrame frame;
    frame.origin = placed(foot + rotation * glm::vec3(0.0f, length, 0.0f));
    frame.a = glm::normalize(m * (rotation * glm::vec3(0.0f, 1.0f, 0.0f)));
    frame.b = glm::normalize(m * (rotation * glm::vec3(0.0f, 0.0f, -1.0f)));
    frame.length = length;
    const ClothBody body{body_top, placed(glm::vec3(0.0f)), glm::normalize(m[0]), glm::normalize(m[1]),
                         glm::normalize(m[2])};
    const glm::vec3 n = glm::cross(frame.a, frame.b);

    // 3-6: a kick to the mast, or the cloth laid out afresh.
    const glm::vec3 v = car_velocity;
    glm::vec3 acceleration(0.0f);
    if (!needs_reset(cloth, frame, v, dt))
        acceleration = kick_mast(cloth, frame, n, v, dtc);
    else
        lay_out(cloth, frame, body, n);

    // 7: whole substeps of the frame's time; the rest waits for the next frame.
    cloth.last_frame = LastFrame{frame, v};
    cloth.accumulator += static_cast<double>(dtc);
    while (cloth.accumulator >= substep_threshold) {
        cloth.accumulator -= cloth_step;
        cloth.substep(frame, v, acceleration, body);
    }

    // 8: both meshes in the pivot's space.
    const glm::mat3 to_parent = glm::inverse(m);
    const glm::quat unlean = glm::conjugate(rotation);
    const glm::vec3 top(0.0f, length, 0.0f);
    for (std::size_t i = 0; i < cloth_particles; ++i)
        local_positions[i] = unlean * (to_parent * cloth.positions[i]) + top;
    cloth_faces(*this);
    rewrite(graph, cloth_node, cloth_vertices, "the flag's cloth node is a mesh",
            "the flag's cloth is built of static vertices");
    const glm::vec3 deflection = cloth.bend.x * n + cloth.bend.y * frame.b;
    mast_tube(unlean * (to_parent * deflection), mast_vertices, length);
    rewrite(graph, mast_node, mast_vertices, "the flag's mast node is a mesh",
            "the flag's mast is built of static vertices");
}

}  // namespace client::car::car_flag
