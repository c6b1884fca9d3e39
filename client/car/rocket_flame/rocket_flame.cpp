#include "client/car/rocket_flame/rocket_flame.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/car/shift_lights/shift_lights.hpp"
#include "client/scene/assets.hpp"
#include "common/panic.hpp"

namespace client::car::rocket_flame {

namespace buffer = kelvane_impl::scene::mesh::buffer;
using kelvane_impl::scene::mesh::surface::SurfaceData;

namespace rocket_flame_detail {

constexpr glm::vec3 across{1.0f, 0.0f, 0.0f};                // U
constexpr glm::vec3 below{0.0f, -0.98722726f, 0.15931822f};  // W
constexpr float bell_length = 0.15f;
constexpr float two_pi = 6.2831855f;

float bell_radius(float s) {
    return 0.036f + 0.032000005f * std::pow(s, 1.7f);
}

std::uint32_t index_of(std::size_t i) {
    if (i > std::numeric_limits<std::uint32_t>::max()) common::panic("a bell's vertex index fits 32 bits");
    return static_cast<std::uint32_t>(i);
}

glm::vec3 radial(int v) {
    const float a = static_cast<float>(v % 16) * 0.0625f * two_pi;
    return std::cos(a) * across + std::sin(a) * below;
}

// One bell surface: 8 rings of 17 vertices from the throat to the mouth,
// `inset` inside the bell's radius, facing out (`side` +1) or in (−1).
void bell_surface(Skin& skin, glm::vec3 throat, float inset, float side) {
    const std::size_t first = skin.vertices.size();
    for (int b = 0; b < 8; ++b) {
        const float s = static_cast<float>(b) / 7.0f;
        const glm::vec3 centre = throat + (bell_length * s) * exhaust_axis;
        const float r = bell_radius(s) - inset;
        const float slope =
            (bell_radius(std::min(s + 0.01f, 1.0f)) - bell_radius(std::max(s - 0.01f, 0.0f))) / 0.003f;
        for (int v = 0; v <= 16; ++v) {
            const glm::vec3 R = radial(v);
            StaticVertex vertex;
            vertex.position = centre + r * R;
            vertex.tex_coord = {static_cast<float>(v) * 0.0625f, s};
            vertex.normal = side * glm::normalize(R - slope * exhaust_axis);
            skin.vertices.push_back(vertex);
        }
    }
    for (std::uint32_t j = 1; j <= 7; ++j)
        for (std::uint32_t k = 0; k < 16; ++k) {
            const std::uint32_t q = index_of(first + (j - 1) * 17 + k);
            if (side > 0.0f) {
                skin.triangles.push_back({q, q + 1, q + 17});
                skin.triangles.push_back({q + 1, q + 18, q + 17});
            } else {
                skin.triangles.push_back({q, q + 17, q + 1});
                skin.triangles.push_back({q + 1, q + 17, q + 18});
            }
        }
}

// The bell's rim at the mouth, between the outer and the inner face.
void lip(Skin& skin, glm::vec3 mouth) {
    const std::uint32_t L = index_of(skin.vertices.size());
    for (int v = 0; v <= 16; ++v) {
        const glm::vec3 R = radial(v);
        const float u = static_cast<float>(v) * 0.0625f;
        skin.vertices.push_back({mouth + 0.068f * R, {u, 1.0f}, exhaust_axis, {}, {}, {}});
        skin.vertices.push_back({mouth + 0.063f * R, {u, 0.9f}, exhaust_axis, {}, {}, {}});
    }
    for (std::uint32_t k = 0; k <= 30; k += 2) {
        skin.triangles.push_back({L + k, L + k + 2, L + k + 1});
        skin.triangles.push_back({L + k + 1, L + k + 2, L + k + 3});
    }
}

// The flame's vertex: the mouth, the corner on its quad, and four bytes
// (kind, seed, 0, 255) read as normalized values.
struct FlameVertex {
    glm::vec3 mouth;
    glm::vec2 corner;
    std::array<std::uint8_t, 4> tag;
};
static_assert(sizeof(FlameVertex) == 24);

constexpr std::array<buffer::VertexAttributeDescriptor, 3> flame_layout{{
    {buffer::VertexAttributeUsage::Position, buffer::VertexAttributeDataType::F32, 3, 0, 0, false},
    {buffer::VertexAttributeUsage::TexCoord0, buffer::VertexAttributeDataType::F32, 2, 0, 1, false},
    {buffer::VertexAttributeUsage::Color, buffer::VertexAttributeDataType::U8, 4, 0, 2, true},
}};

}  // namespace rocket_flame_detail

SurfaceResource Skin::surface() const {
    auto buffer_made =
        buffer::VertexBuffer::new_from_vertices<StaticVertex>(std::span<const StaticVertex>(vertices));
    if (!buffer_made) common::panic("a bell vertex is a static vertex");
    std::vector<kelvane_math::TriangleDefinition> faces;
    faces.reserve(triangles.size());
    for (const auto& t : triangles) faces.push_back({t});
    auto data =
        std::make_unique<SurfaceData>(std::move(*buffer_made), buffer::TriangleBuffer(std::move(faces)));
    if (!data->calculate_tangents()) common::panic("a bell has normals and texture coordinates");
    return SurfaceResource::new_embedded(std::move(data));
}

std::pair<glm::vec3, glm::vec3> mouths(const game::sim::car::CarParams& params) {
    const float tail = shift_lights::body_tail(params);
    const float z = std::max(tail, static_cast<float>(params.hull.from.z.to_f64()));
    float underside = std::numeric_limits<float>::lowest();
    for (const auto& face : params.hull.faces) {
        const float ny = static_cast<float>(face.normal.y.to_f64());
        if (!(ny < -0.3f)) continue;
        const float h =
            (static_cast<float>(face.offset.to_f64()) - static_cast<float>(face.normal.z.to_f64()) * z) / ny;
        if (!std::isnan(h)) underside = std::max(underside, h);
    }
    const float bottom =
        params.hull.faces.empty() ? std::numeric_limits<float>::lowest() : underside - 0.05f - 0.014338639f;
    const float back = tail - 0.08885045f;
    return {{0.185f, bottom, back}, {-0.185f, bottom, back}};
}

Bells bells(glm::vec3 first, glm::vec3 second) {
    using namespace rocket_flame_detail;
    Bells made;
    for (const glm::vec3 mouth : {first, second}) {
        const glm::vec3 throat = mouth - bell_length * exhaust_axis;
        bell_surface(made.outer, throat, 0.0f, 1.0f);
        bell_surface(made.inner, throat, 0.005f, -1.0f);
        lip(made.outer, mouth);
    }
    return made;
}

SurfaceResource flame_surface(const std::array<glm::vec3, 2>& mouth_points) {
    using namespace rocket_flame_detail;
    std::vector<FlameVertex> vertices;
    std::vector<kelvane_math::TriangleDefinition> faces;
    constexpr std::array<glm::vec2, 4> plume{{{-1, 0}, {1, 0}, {1, 1}, {-1, 1}}};
    constexpr std::array<glm::vec2, 4> glow{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    for (std::size_t m = 0; m < 2; ++m) {
        const auto seed = static_cast<std::uint8_t>((40 + 150 * m) % 256);
        const auto c = static_cast<std::uint32_t>(vertices.size());
        for (const glm::vec2 corner : plume) vertices.push_back({mouth_points[m], corner, {0, seed, 0, 255}});
        for (const glm::vec2 corner : glow)
            vertices.push_back({mouth_points[m], corner, {255, seed, 0, 255}});
        faces.push_back({{c, c + 1, c + 2}});
        faces.push_back({{c, c + 2, c + 3}});
        faces.push_back({{c + 4, c + 5, c + 6}});
        faces.push_back({{c + 4, c + 6, c + 7}});
    }
    std::vector<std::uint8_t> bytes(vertices.size() * sizeof(FlameVertex));
    std::memcpy(bytes.data(), vertices.data(), bytes.size());
    auto buffer_made = buffer::VertexBuffer::new_with_layout(flame_layout, vertices.size(),
                                                             buffer::BytesStorage(std::move(bytes)));
    if (!buffer_made) common::panic("a flame vertex matches the flame layout");
    return SurfaceResource::new_embedded(
        std::make_unique<SurfaceData>(std::move(*buffer_made), buffer::TriangleBuffer(std::move(faces))));
}

kelvane_material::shader::ShaderResource flame_shader() {
    const std::filesystem::path path = flame_shader_path;
    auto definition = kelvane_material::shader::from_str(scene::assets::read_shader(path));
    if (!definition)
        common::panic(
            fmt::format("shader {} failed to parse: {}", path.string(), definition.error().to_string()));
    return kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
}

FlameValues flame_values(float strength, float time) {
    return {0.9f * strength + 0.6f, 0.55f * strength + 0.45f, std::fmod(time, 3600.0f)};
}

}  // namespace client::car::rocket_flame
