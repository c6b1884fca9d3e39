#include "client/effects/piece_tells/tell_meshes.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace client::effects::piece_tells {

namespace tell_meshes_detail {

constexpr float two_pi = 6.2831855f;
constexpr int around = 28;  // segments of a band or ring

std::uint32_t index_of(std::size_t i) {
    return static_cast<std::uint32_t>(i);
}

void vertex(car::rocket_flame::Skin& skin, glm::vec3 position, glm::vec2 uv, glm::vec3 normal) {
    car::rocket_flame::StaticVertex v;
    v.position = position;
    v.tex_coord = uv;
    v.normal = normal;
    skin.vertices.push_back(v);
}

float bell_radius(float f) {
    return 0.16f + 0.22f * std::pow(f, 1.7f);
}

}  // namespace tell_meshes_detail

std::array<float, 3> glow_strength(std::array<std::uint8_t, 3> rgb, float strength) {
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = strength * std::clamp(car::car_mesh::linear_of(rgb[c]), 0.0f, 1.0f);
    return out;
}

car::car_mesh::MaterialResource glow_material(std::array<std::uint8_t, 3> rgb, float strength) {
    return car::car_mesh::make_emissive_material(car::car_mesh::Color{rgb[0], rgb[1], rgb[2], 255},
                                                 glow_strength(rgb, strength));
}

Lamps Lamps::make() {
    return {glow_material({40, 38, 36}, 0.0f), glow_material({255, 36, 24}, 5.0f),
            glow_material({255, 150, 20}, 5.0f), glow_material({60, 255, 90}, 5.0f)};
}

const car::car_mesh::MaterialResource& Lamps::of(LampColour colour) const {
    switch (colour) {
        case LampColour::Red:
            return red;
        case LampColour::Amber:
            return amber;
        case LampColour::Green:
            return green;
        case LampColour::Dark:
            break;
    }
    return dark;
}

void Shell::band(bool inward, float z0, float r0, float z1, float r1) {
    using namespace tell_meshes_detail;
    const float s = (r0 - r1) / (z1 - z0);
    const float sign = inward ? -1.0f : 1.0f;
    const std::size_t a = skin.vertices.size();
    for (const auto& [r, z, v] : {std::array<float, 3>{r0, z0, 0.0f}, std::array<float, 3>{r1, z1, 1.0f}})
        for (int j = 0; j <= around; ++j) {
            const float t = static_cast<float>(j) / around;
            const float theta = t * two_pi;
            const glm::vec3 n =
                sign * glm::vec3(std::cos(theta), std::sin(theta), s) / std::sqrt(1.0f + s * s);
            vertex(skin, {r * std::cos(theta), r * std::sin(theta), z}, {t, v}, n);
        }
    const std::size_t b = a + around + 1;
    for (std::size_t j = 0; j < around; ++j) {
        triangle(index_of(a + j), index_of(a + j + 1), index_of(b + j));
        triangle(index_of(a + j + 1), index_of(b + j + 1), index_of(b + j));
    }
}

void Shell::ring(float z, float r_in, float r_out, float facing) {
    using namespace tell_meshes_detail;
    const std::size_t inner = skin.vertices.size();
    for (const float r : {r_in, r_out})
        for (int j = 0; j <= around; ++j) {
            const float theta = static_cast<float>(j) / around * two_pi;
            const float k = r / r_out;
            vertex(skin, {r * std::cos(theta), r * std::sin(theta), z},
                   {0.5f + 0.5f * std::cos(theta) * k, 0.5f + 0.5f * std::sin(theta) * k},
                   {0.0f, 0.0f, facing});
        }
    const std::size_t outer = inner + around + 1;
    for (std::size_t j = 0; j < around; ++j) {
        if (r_in > 0.0f) triangle(index_of(inner + j), index_of(inner + j + 1), index_of(outer + j));
        triangle(index_of(inner + j + 1), index_of(outer + j + 1), index_of(outer + j));
    }
}

void Shell::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto& v = skin.vertices;
    const glm::vec3 pa = v[a].position, pb = v[b].position, pc = v[c].position;
    const float d = glm::dot(glm::cross(pb - pa, pc - pa), v[a].normal + v[b].normal + v[c].normal);
    if (d >= 0.0f)
        skin.triangles.push_back({a, b, c});
    else  // also when the test gives no number
        skin.triangles.push_back({a, c, b});
}

car::rocket_flame::Skin bell(glm::vec3 origin, glm::vec3 axis, glm::vec3 side, glm::vec3 up, float inset,
                             float facing) {
    using namespace tell_meshes_detail;
    car::rocket_flame::Skin skin;
    for (int k = 0; k <= 8; ++k) {
        const float f = static_cast<float>(k) / 8.0f;
        const float r = bell_radius(f);
        const float slope =
            (bell_radius(std::min(f + 0.01f, 1.0f)) - bell_radius(std::max(f - 0.01f, 0.0f))) / 0.018f;
        for (int j = 0; j <= 20; ++j) {
            const float theta = static_cast<float>(j) / 20.0f * two_pi;
            const glm::vec3 radial = std::cos(theta) * side + std::sin(theta) * up;
            vertex(skin, origin + axis * (0.9f * f) + radial * (r - inset),
                   {static_cast<float>(j) / 20.0f, f}, facing * glm::normalize(radial - axis * slope));
        }
    }
    for (std::uint32_t k = 0; k < 8; ++k)
        for (std::uint32_t j = 0; j < 20; ++j) {
            const std::uint32_t q = 21 * k + j;
            if (facing > 0.0f) {
                skin.triangles.push_back({q, q + 1, q + 21});
                skin.triangles.push_back({q + 1, q + 22, q + 21});
            } else {
                skin.triangles.push_back({q, q + 21, q + 1});
                skin.triangles.push_back({q + 1, q + 21, q + 22});
            }
        }
    return skin;
}

TurretSize turret_size(std::optional<float> ball_radius) {
    TurretSize t;
    t.ball = ball_radius ? 2.0f * *ball_radius : 2.5f;
    t.muzzle = (t.ball + 0.5f) / 2.0f;
    t.breech = t.muzzle + 0.2f;
    t.bore = (t.ball + 0.1f) / 2.0f;
    t.cheek_x = t.breech + 0.275f;
    return t;
}

float flame_size(float force) {
    return std::clamp(std::sqrt(std::max(force, 0.0f)) * 0.012f, 0.9f, 6.0f);
}

Strip flipper_strip(float hinge_radius, float hinge_z, float bat_length) {
    const float z0 = hinge_z + 0.6f + 0.7f * hinge_radius;
    const float z1 = hinge_z + bat_length - 0.6f;
    return {(z0 + z1) / 2.0f, std::max(z1 - z0, 0.1f)};
}

PadSteps pad_steps(float hz) {
    PadSteps steps;
    steps.length = (2.0f * (hz - 0.35f) - 0.9f) / 4.0f;
    for (std::size_t k = 0; k < 4; ++k)
        steps.z[k] = (0.35f - hz) + steps.length / 2.0f + static_cast<float>(k) * (steps.length + 0.3f);
    return steps;
}

std::array<glm::vec3, 2> bell_frame(glm::vec3 axis) {
    const glm::vec3 across = glm::cross(axis, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 side = glm::length(across) > 1e-6f ? glm::normalize(across) : glm::vec3(0.0f, 1.0f, 0.0f);
    return {side, glm::normalize(glm::cross(axis, side))};
}

}  // namespace client::effects::piece_tells
