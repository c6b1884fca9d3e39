#include "client/car/underglow/underglow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "client/car/car_mesh/names.hpp"
#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/wire/style/style_tables.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace client::car::underglow {

namespace ks = kelvane_impl::scene;
using game::sim::car::CarParams;

namespace underglow_detail {

constexpr float tube_radius = 0.0125f;
constexpr float glow_pi = 3.1415927f;

float f32(game::sim::Fixed value) {
    return static_cast<float>(value.to_f64());
}

// x mod m, never negative.
float wrapped(float x, float m) {
    const float r = std::fmod(x, m);
    return r < 0.0f ? r + m : r;
}

std::uint8_t byte_of(float channel) {
    return static_cast<std::uint8_t>(std::clamp(std::round(channel * 255.0f), 0.0f, 255.0f));
}

ks::light::point::PointLight& point_light(ks::graph::Graph& graph, NodeHandle handle) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) common::panic("an underglow light is in the scene");
    auto* light = node->cast_mut<ks::light::point::PointLight>();
    if (light == nullptr) common::panic("an underglow light is a point light");
    return *light;
}

// One corner of a tube. Its texture coordinates only give the tangents a
// direction: with one coordinate shared by every corner each tangent would
// come out not a number. The tube's picture is a single white pixel.
struct TubeCorner {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 uv{0.0f};
};

// One triangle, wound to face the way its first corner's normal points.
void facing_triangle(car_mesh::MeshBuilder& builder, const std::array<TubeCorner, 3>& c) {
    const auto vertex = [](const TubeCorner& corner) {
        car_mesh::StaticVertex v{};
        v.position = corner.position;
        v.normal = corner.normal;
        v.tex_coord = corner.uv;
        return v;
    };
    const bool along = glm::dot(glm::cross(c[1].position - c[0].position, c[2].position - c[0].position),
                                c[0].normal) >= 0.0f;
    builder.insert(vertex(c[0]));
    builder.insert(vertex(along ? c[1] : c[2]));
    builder.insert(vertex(along ? c[2] : c[1]));
}

// Every point of the sculpted body, all its surfaces.
std::vector<glm::vec3> body_points() {
    std::vector<glm::vec3> points;
    for (const auto& surface : car_mesh::body_part().surfaces)
        for (const auto& v : surface.vertices)
            points.push_back({v.position[0], v.position[1], v.position[2]});
    return points;
}

}  // namespace underglow_detail

UnderglowStyle style_named(std::string_view name) {
    namespace ws = game::wire::style;
    const auto position = car_mesh::position_in(ws::UNDERGLOW_STYLES, name);
    if (!position)
        common::panic(fmt::format("'{}' is not an underglow style, the styles are {}", name,
                                  common::quoted_list(ws::UNDERGLOW_STYLES)));
    return static_cast<UnderglowStyle>(*position);
}

Outline outline(std::span<const glm::vec3> points, float tail, float nose, bool tubes) {
    const float length = nose - tail;
    const float start = tail + 0.05f * length + 0.15f;
    const float span = (nose - 0.05f * length) - start;
    Outline stations{};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Station& s = stations[i];
        s.along = start + static_cast<float>(i) * span / 11.0f;
        s.low = std::numeric_limits<float>::max();
        s.half = 0.0f;
        bool seen = false;
        for (const glm::vec3& p : points) {
            if (!(std::abs(p.z - s.along) <= 0.12f)) continue;
            seen = true;
            if (!std::isnan(p.y)) s.low = std::min(s.low, p.y);
        }
        if (!seen) continue;
        for (const glm::vec3& p : points)
            if (std::abs(p.z - s.along) <= 0.12f && p.y <= s.low + 0.06f)
                s.half = std::max(s.half, std::abs(p.x));
    }
    // One half width for the whole car, so the lights and tubes run straight.
    float narrowest = std::numeric_limits<float>::max();
    for (const Station& s : stations) narrowest = std::min(narrowest, s.half);
    const float half = narrowest * (tubes ? 0.85f : 0.65f);
    for (Station& s : stations) s.half = half;
    for (std::size_t i = 1; i < stations.size(); ++i)
        if (!(stations[i].along > stations[i - 1].along))
            common::panic("the underglow's outline does not run from the tail to the nose");
    for (const Station& s : stations)
        if (!(s.half > 0.025f)) common::panic("the underglow's outline pinches to nothing");
    return stations;
}

std::array<glm::vec3, 8> light_positions(const Outline& st) {
    std::array<glm::vec3, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        const float k = static_cast<float>(i % 4);
        const float z = st[0].along + (k + 0.5f) * (st[11].along - st[0].along) * 0.25f;
        std::size_t a = 10;
        for (std::size_t j = 1; j <= 10; ++j)
            if (st[j].along >= z) {
                a = j - 1;
                break;
            }
        const std::size_t b = a + 1;
        const float t = std::clamp((z - st[a].along) / (st[b].along - st[a].along), 0.0f, 1.0f);
        const float x = st[a].half + (st[b].half - st[a].half) * t;
        const float y = st[a].low + (st[b].low - st[a].low) * t + 0.05f;
        out[i] = {i >= 4 ? -x : x, y, z};
    }
    return out;
}

std::vector<std::pair<glm::vec3, glm::vec3>> tube_runs(const Outline& st) {
    using underglow_detail::tube_radius;
    std::size_t m = 0;
    for (std::size_t i = 1; i < st.size(); ++i)
        if (st[i].half > st[m].half) m = i;
    const auto ring = [&](std::size_t i) {
        return glm::vec3(st[i].half, st[i].low - tube_radius, st[i].along);
    };
    const auto mirrored = [](glm::vec3 p) { return glm::vec3(-p.x, p.y, p.z); };
    const std::array<glm::vec3, 6> corners{ring(0),           ring(m),          ring(11), mirrored(ring(11)),
                                           mirrored(ring(m)), mirrored(ring(0))};
    std::vector<std::pair<glm::vec3, glm::vec3>> runs;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const glm::vec3 from = corners[i];
        const glm::vec3 to = corners[(i + 1) % corners.size()];
        const float length = glm::length(to - from);
        if (!(length > tube_radius)) continue;
        const glm::vec3 dir = (to - from) / length;
        runs.emplace_back(from - tube_radius * dir, to + tube_radius * dir);
    }
    return runs;
}

void tube_faces(car_mesh::MeshBuilder& builder, std::span<const std::pair<glm::vec3, glm::vec3>> runs) {
    using underglow_detail::facing_triangle;
    using underglow_detail::tube_radius;
    using underglow_detail::TubeCorner;
    for (const auto& [from, to] : runs) {
        const glm::vec3 dir = glm::normalize(to - from);
        const glm::vec3 reference =
            std::abs(dir.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 e1 = glm::normalize(glm::cross(dir, reference));
        const glm::vec3 e2 = glm::cross(dir, e1);
        std::array<glm::vec3, 9> around{};
        for (std::size_t k = 0; k < around.size(); ++k) {
            const float a = static_cast<float>(k) * 2.0f * underglow_detail::glow_pi * 0.125f;
            around[k] = std::cos(a) * e1 + std::sin(a) * e2;
        }
        const auto share = [](std::size_t k) { return static_cast<float>(k) * 0.125f; };
        for (std::size_t k = 0; k < 8; ++k) {
            const glm::vec3 r0 = around[k], r1 = around[k + 1];
            const TubeCorner a{from + tube_radius * r0, r0, {0.0f, share(k)}};
            const TubeCorner b{from + tube_radius * r1, r1, {0.0f, share(k + 1)}};
            const TubeCorner c{to + tube_radius * r1, r1, {1.0f, share(k + 1)}};
            const TubeCorner d{to + tube_radius * r0, r0, {1.0f, share(k)}};
            facing_triangle(builder, {a, b, c});
            facing_triangle(builder, {a, c, d});
        }
        const auto rim = [&](glm::vec3 end, std::size_t j, glm::vec3 normal) {
            const glm::vec2 uv(glm::dot(around[j], e1), glm::dot(around[j], e2));
            return TubeCorner{end + tube_radius * around[j], normal, glm::vec2(0.5f) + 0.5f * uv};
        };
        for (std::size_t k = 0; k < 8; ++k) {
            facing_triangle(builder, {TubeCorner{from, -dir, glm::vec2(0.5f)}, rim(from, k, -dir),
                                      rim(from, k + 1, -dir)});
            facing_triangle(builder,
                            {TubeCorner{to, dir, glm::vec2(0.5f)}, rim(to, k + 1, dir), rim(to, k, dir)});
        }
    }
}

Glow glow(UnderglowStyle style, Color color, float time, float speed, float water_depth) {
    using underglow_detail::byte_of;
    using underglow_detail::wrapped;
    Glow out{color, 1.0f};
    float pulse = 1.0f;
    switch (style) {
        case UnderglowStyle::Steady:
            break;
        case UnderglowStyle::Pulse:
            pulse = (0.5f - 0.5f * std::cos(2.0f * underglow_detail::glow_pi * time)) * 0.7f + 0.3f;
            break;
        case UnderglowStyle::Rainbow: {
            // One turn of the colour wheel every four seconds, at the colour's brightness.
            const float v = static_cast<float>(std::max({color.r, color.g, color.b})) / 255.0f;
            const float h = wrapped(wrapped(time, 4.0f) * 0.25f, 1.0f) * 6.0f;
            const int sector = h < 0.0f ? 0 : static_cast<int>(h);
            const float f = h - static_cast<float>(sector);
            glm::vec3 rgb(1.0f, 0.0f, 1.0f - f);
            switch (sector) {
                case 0:
                    rgb = {1.0f, f, 0.0f};
                    break;
                case 1:
                    rgb = {1.0f - f, 1.0f, 0.0f};
                    break;
                case 2:
                    rgb = {0.0f, 1.0f, f};
                    break;
                case 3:
                    rgb = {0.0f, 1.0f - f, 1.0f};
                    break;
                case 4:
                    rgb = {f, 0.0f, 1.0f};
                    break;
                default:
                    break;
            }
            out.color = Color{byte_of(rgb.r * v), byte_of(rgb.g * v), byte_of(rgb.b * v), 255};
            break;
        }
        case UnderglowStyle::Speed:
            pulse = std::min(std::abs(speed) / 60.0f, 1.0f) * 0.85f + 0.15f;
            break;
    }
    // Gone once the body is a tenth of a metre under water.
    const float s = std::clamp(water_depth / 0.1f, 0.0f, 1.0f);
    out.strength = (1.0f - s * s * (3.0f - 2.0f * s)) * pulse;
    return out;
}

std::optional<Underglow> Underglow::build(ks::graph::Graph& graph, NodeHandle parent,
                                          const car_mesh::CarAppearance& appearance,
                                          const CarParams& params) {
    if (!appearance.underglow_color) return std::nullopt;
    Underglow glow;
    glow.style = style_named(appearance.underglow_style);
    glow.color = Color{appearance.underglow_color->r, appearance.underglow_color->g,
                       appearance.underglow_color->b, 255};
    const std::vector<glm::vec3> points = underglow_detail::body_points();
    const Outline stations = outline(points, shift_lights::body_tail(params),
                                     underglow_detail::f32(params.body_max().z), appearance.underglow_tubes);

    const std::array<glm::vec3, 8> at = light_positions(stations);
    for (std::size_t i = 0; i < at.size(); ++i) {
        const NodeHandle light =
            ks::light::point::PointLightBuilder(
                ks::light::BaseLightBuilder(
                    ks::base::BaseBuilder()
                        .with_name(fmt::format("underglow_{}", i))
                        .with_local_transform(
                            ks::transform::TransformBuilder().with_local_position(at[i]).build())
                        .with_cast_shadows(false))
                    .with_color(glow.color)
                    .with_scatter_factor(glm::vec3(0.03f))
                    .with_scatter_enabled(false)
                    .with_intensity(light_intensity)
                    .with_specular(0.0f)
                    .with_relief(0.15f))
                .with_shadow_bias(0.025f)
                .with_radius(1.3f)
                .build(graph);
        graph.link_nodes(light, parent);
        glow.lights[i] = light;
    }

    if (appearance.underglow_tubes) {
        car_mesh::MeshBuilder builder(1024, 4096);
        tube_faces(builder, tube_runs(stations));
        auto data = std::make_unique<ks::mesh::surface::SurfaceData>(
            ks::mesh::surface::SurfaceData::from_raw_mesh(std::move(builder).build()));
        if (!data->calculate_tangents())
            common::panic("the underglow tubes have normals and texture coordinates");
        auto surface_data = ks::mesh::surface::SurfaceResource::new_embedded(std::move(data));
        glow.material = car_mesh::make_emissive_material(glow.color, {0.0f, 0.0f, 0.0f});
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(
            ks::mesh::surface::SurfaceBuilder(std::move(surface_data)).with_material(*glow.material).build());
        const NodeHandle tubes =
            ks::mesh::MeshBuilder(
                ks::base::BaseBuilder().with_name("underglow_tubes").with_cast_shadows(false))
                .with_surfaces(std::move(surfaces))
                .build(graph);
        graph.link_nodes(tubes, parent);
        if (auto* node = graph.try_get_mut(tubes))
            node->base_mut().render_mask.set_value_and_mark(ks::graph::physics::BitMask{2});
    }
    glow.update(graph, 0.0f, 0.0f, 0.0f);
    return glow;
}

void Underglow::block_with(ks::graph::Graph& graph, std::vector<LightOccluder> occluders) const {
    for (const NodeHandle light : lights)
        underglow_detail::point_light(graph, light).base_light.set_occluders(occluders);
}

void Underglow::update(ks::graph::Graph& graph, float time, float speed, float water_depth) const {
    const Glow now = glow(style, color, time, speed, water_depth);
    const float relief = settings::look_tune::look().underglow_relief;
    const float intensity = light_intensity * now.strength;
    for (const NodeHandle handle : lights) {
        auto& light = underglow_detail::point_light(graph, handle).base_light;
        if (*light.color != now.color) light.set_color(now.color);
        if (*light.intensity != intensity) light.set_intensity(intensity);
        if (*light.relief != relief) light.set_relief(relief);
    }
    if (!material) return;
    const float share = 1.75f * now.strength;
    const glm::vec3 emission(std::clamp(car_mesh::linear_of(now.color.r), 0.0f, 1.0f) * share,
                             std::clamp(car_mesh::linear_of(now.color.g), 0.0f, 1.0f) * share,
                             std::clamp(car_mesh::linear_of(now.color.b), 0.0f, 1.0f) * share);
    auto guard = material->untyped.lock();
    auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (m == nullptr) common::panic("the underglow's material is embedded");
    m->set_property("diffuseColor", now.color);
    m->set_property("emissionStrength", emission);
}

std::vector<LightOccluder> wheel_shields(const CarParams& params, const std::array<NodeHandle, 4>& wheels,
                                         const std::array<NodeHandle, 4>& skis) {
    using underglow_detail::f32;
    std::vector<LightOccluder> out;
    out.reserve(8);
    for (std::size_t w = 0; w < 4; ++w) {
        const float radius = f32(params.wheels[w].radius);
        const float width = f32(params.wheels[w].width);
        out.push_back({wheels[w], glm::scale(glm::mat4(1.0f), glm::vec3(width / 2.0f, radius, radius)),
                       ks::light::LightOccluderShape::Cylinder});
        const glm::mat4 ski = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.019f - radius, 0.10000002f)) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(0.09f, 0.019f, 0.75f));
        out.push_back({skis[w], ski, ks::light::LightOccluderShape::Box});
    }
    return out;
}

}  // namespace client::car::underglow
