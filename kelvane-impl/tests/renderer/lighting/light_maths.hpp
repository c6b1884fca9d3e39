#pragma once
// The lighting shaders' formulas told again in C++, step by step as the
// shaders state them, for the tests to hold the GPU's pixels against. Float
// arithmetic throughout, like the shaders'.

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace kelvane_impl::renderer::testing::maths {

constexpr float pi = 3.14159f;

inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline glm::vec3 unproject(glm::vec3 screen, const glm::mat4& matrix) {
    const glm::vec4 p = matrix * glm::vec4(screen * 2.0f - glm::vec3(1.0f), 1.0f);
    return glm::vec3(p) / p.w;
}

inline glm::vec3 project(glm::vec3 point, const glm::mat4& matrix) {
    const glm::vec4 p = matrix * glm::vec4(point, 1.0f);
    return glm::vec3(p) / p.w * 0.5f + glm::vec3(0.5f);
}

inline float srgb_to_linear(float c) {
    return c < 0.04045f ? c / 12.92f : std::pow((std::max(c, 0.0f) + 0.055f) / 1.055f, 2.4f);
}

inline glm::vec3 srgb_to_linear(glm::vec3 c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)};
}

inline float attenuation(float distance, float radius) {
    return std::clamp(1.0f - distance * distance / (radius * radius), 0.0f, 1.0f);
}

// Cook-Torrance with GGX, Smith-Schlick and Schlick Fresnel; the highlight
// scaled by `share`.
inline glm::vec3 pbr_light(glm::vec3 albedo, glm::vec3 L, glm::vec3 N, glm::vec3 V, glm::vec3 colour,
                           float metallic, float roughness, float share) {
    const glm::vec3 F0 = glm::mix(glm::vec3(0.04f), albedo, metallic);
    const glm::vec3 H = glm::normalize(V + L);
    const float a = roughness * roughness;
    const float a2 = a * a;
    const float NdotH = std::max(glm::dot(N, H), 0.0f);
    const float denominator = NdotH * NdotH * (a2 - 1.0f) + 1.0f;
    const float ndf = a2 / (pi * denominator * denominator);
    const float k = (roughness + 1.0f) * (roughness + 1.0f) / 8.0f;
    const auto g = [k](float x) { return x / (x * (1.0f - k) + k); };
    const float NdotV = std::max(glm::dot(N, V), 0.0f);
    const float NdotL = std::max(glm::dot(N, L), 0.0f);
    const float G = g(NdotV) * g(NdotL);
    const glm::vec3 F =
        F0 + (glm::vec3(1.0f) - F0) * std::pow(std::max(1.0f - std::max(glm::dot(H, V), 0.0f), 0.0f), 5.0f);
    const glm::vec3 specular = ndf * G * F / (4.0f * NdotV * NdotL + 0.001f);
    const glm::vec3 kD = (glm::vec3(1.0f) - F) * (1.0f - metallic);
    return (kD * albedo / pi + share * specular) * colour * NdotL;
}

inline glm::vec3 fresnel_schlick_roughness(float cosine, glm::vec3 F0, float roughness) {
    return F0 +
           (glm::max(glm::vec3(1.0f - roughness), F0) - F0) * std::pow(std::max(1.0f - cosine, 0.0f), 5.0f);
}

// The span of o + t d inside the unit box.
inline glm::vec2 box_span(glm::vec3 o, glm::vec3 d) {
    const glm::vec3 a = (glm::vec3(-1.0f) - o) / d;
    const glm::vec3 b = (glm::vec3(1.0f) - o) / d;
    const glm::vec3 lo = glm::min(a, b);
    const glm::vec3 hi = glm::max(a, b);
    return {std::max({lo.x, lo.y, lo.z}), std::min({hi.x, hi.y, hi.z})};
}

// The span of o + t d inside the unit cylinder about X.
inline glm::vec2 cylinder_span(glm::vec3 o, glm::vec3 d) {
    const float qa = d.y * d.y + d.z * d.z;
    const float qb = o.y * d.y + o.z * d.z;
    const float qc = o.y * o.y + o.z * o.z - 1.0f;
    glm::vec2 wall;
    if (qa < 1e-12f) {
        wall = qc <= 0.0f ? glm::vec2(-1e30f, 1e30f) : glm::vec2(1.0f, 0.0f);
    } else {
        const float disc = qb * qb - qa * qc;
        if (disc < 0.0f) return {1.0f, 0.0f};
        const float root = std::sqrt(disc);
        wall = {(-qb - root) / qa, (-qb + root) / qa};
    }
    const float ea = (-1.0f - o.x) / d.x;
    const float eb = (1.0f - o.x) / d.x;
    return {std::max(wall.x, std::min(ea, eb)), std::min(wall.y, std::max(ea, eb))};
}

inline bool span_blocks(glm::vec2 span) {
    return std::max(span.x, 0.002f) < std::min(span.y, 0.998f);
}

// The hard shadow test: 0 when the projected depth less the bias lies behind
// what the map holds there.
inline float hard_shadow(glm::vec3 position, const glm::mat4& matrix, float bias, float stored_depth) {
    const glm::vec3 q = project(position, matrix);
    return q.z - bias > stored_depth ? 0.0f : 1.0f;
}

// The in-scattered amount along a segment: the integral of 1 / distance².
inline float in_scatter(glm::vec3 start, glm::vec3 dir, glm::vec3 light, float length) {
    const glm::vec3 q = start - light;
    const float b = glm::dot(dir, q);
    const float c = glm::dot(q, q);
    const float s = 1.0f / std::sqrt(c - b * b);
    return s * (std::atan((length + b) * s) - std::atan(b * s));
}

inline bool solve_quadratic(float a, float b, float c, float& t0, float& t1) {
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) {
        t0 = t1 = 0.0f;
        return false;
    }
    const float root = std::sqrt(disc);
    const float x = (-b - root) / (2.0f * a);
    const float y = (-b + root) / (2.0f * a);
    t0 = std::min(x, y);
    t1 = std::max(x, y);
    return true;
}

}  // namespace kelvane_impl::renderer::testing::maths
