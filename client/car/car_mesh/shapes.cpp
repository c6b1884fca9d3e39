#include "client/car/car_mesh/shapes.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace client::car::car_mesh {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

void put(MeshBuilder& builder, const FaceCorner& c) {
    builder.insert(StaticVertex::from_pos_uv_normal(c.position, c.uv, c.normal));
}

}  // namespace

void quad(MeshBuilder& builder, const std::array<FaceCorner, 4>& c) {
    const glm::vec3 sum = c[0].normal + c[1].normal + c[2].normal + c[3].normal;
    const glm::vec3 face = glm::cross(c[1].position - c[0].position, c[2].position - c[0].position);
    if (glm::dot(face, sum) >= 0.0f) {
        for (const int i : {0, 1, 2, 0, 2, 3}) put(builder, c[i]);
    } else {
        // Also when the product is not a number.
        for (const int i : {3, 2, 1, 3, 1, 0}) put(builder, c[i]);
    }
}

void triangle_facing(MeshBuilder& builder, const std::array<FaceCorner, 3>& c) {
    const glm::vec3 sum = c[0].normal + c[1].normal + c[2].normal;
    const glm::vec3 face = glm::cross(c[1].position - c[0].position, c[2].position - c[0].position);
    if (glm::dot(face, sum) >= 0.0f) {
        for (const int i : {0, 1, 2}) put(builder, c[i]);
    } else {
        for (const int i : {0, 2, 1}) put(builder, c[i]);
    }
}

glm::vec2 projected_uv(glm::vec3 n, glm::vec3 p) {
    const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    if (ax >= ay && ax >= az) return {p.z, p.y};
    if (ay < az) return {p.x, p.y};
    return {p.x, p.z};
}

void flat_quad(MeshBuilder& builder, glm::vec3 normal, const std::array<glm::vec3, 4>& p) {
    for (const int i : {0, 1, 2, 0, 2, 3}) {
        builder.insert(StaticVertex::from_pos_uv_normal(p[i], projected_uv(normal, p[i]), normal));
    }
}

namespace {

// The six faces in the order +x, -x, +y, -y, +z, -z; the zeros of the
// negative normals are negative zeros.
void box_parts(MeshBuilder& front, MeshBuilder& back, glm::vec3 lo, glm::vec3 hi) {
    const struct {
        glm::vec3 normal;
        std::array<glm::vec3, 4> corners;
    } faces[6] = {
        {{1.0f, 0.0f, 0.0f},
         {{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}}},
        {{-1.0f, -0.0f, -0.0f},
         {{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}}},
        {{0.0f, 1.0f, 0.0f},
         {{{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}}},
        {{-0.0f, -1.0f, -0.0f},
         {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}},
        {{0.0f, 0.0f, 1.0f},
         {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}},
        {{-0.0f, -0.0f, -1.0f},
         {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}}},
    };
    for (const auto& face : faces) flat_quad(face.normal.z < -0.5f ? back : front, face.normal, face.corners);
}

}  // namespace

void box_faces(MeshBuilder& builder, glm::vec3 min, glm::vec3 max) {
    box_parts(builder, builder, min, max);
}

void box_faces_parted(MeshBuilder& builder, MeshBuilder& back, glm::vec3 min, glm::vec3 max) {
    box_parts(builder, back, min, max);
}

void spring_faces(MeshBuilder& builder, float length) {
    constexpr int steps = 96;
    constexpr int sides = 8;
    constexpr float wire = 0.0095f;
    constexpr float coil = 0.054f;
    const auto corner = [&](int k, int j) {
        const float t = 6.0f * static_cast<float>(k) / steps;
        const float theta = two_pi * t;
        const glm::vec3 c{coil * std::cos(theta), t * (length - 0.019f) / 6.0f + wire,
                          coil * std::sin(theta)};
        const float phi = two_pi * static_cast<float>(j) * 0.125f;
        const glm::vec3 d{std::cos(theta) * std::cos(phi), std::sin(phi), std::sin(theta) * std::cos(phi)};
        return FaceCorner{c + wire * d, d, {static_cast<float>(k) / steps, static_cast<float>(j) * 0.125f}};
    };
    for (int k = 0; k < steps; ++k) {
        for (int j = 0; j < sides; ++j)
            quad(builder, {corner(k, j), corner(k + 1, j), corner(k + 1, j + 1), corner(k, j + 1)});
    }
}

void segment_faces(MeshBuilder& builder, glm::vec3 centre, bool vertical, float length) {
    const float h = length / 2.0f;
    std::array<glm::vec2, 6> outline = {{{-h, 0.0f},
                                         {0.0075f - h, 0.0075f},
                                         {h - 0.0075f, 0.0075f},
                                         {h, 0.0f},
                                         {h - 0.0075f, -0.0075f},
                                         {0.0075f - h, -0.0075f}}};
    if (vertical) {
        for (glm::vec2& p : outline) p = {p.y, p.x};
    }
    const auto at = [&](glm::vec2 p, float dz) {
        return glm::vec3{centre.x + p.x, centre.y + p.y, centre.z + dz};
    };
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 n{0.0f, 0.0f, side};
        for (int i = 2; i <= 5; ++i) {
            const glm::vec3 a = at(outline[0], 0.007f * side), b = at(outline[i - 1], 0.007f * side),
                            c = at(outline[i], 0.007f * side);
            const bool facing = glm::dot(glm::cross(b - a, c - a), n) >= 0.0f;
            for (const glm::vec3& p : facing ? std::array{a, b, c} : std::array{a, c, b}) {
                builder.insert(StaticVertex::from_pos_uv_normal(p, {p.x, p.y}, n));
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        const glm::vec2 s = outline[i], e = outline[(i + 1) % 6];
        const glm::vec2 mid = (s + e) * 0.5f;
        const glm::vec3 n = glm::normalize(glm::vec3{mid.x, mid.y, 0.0f});
        const auto corner = [&](glm::vec2 p, float dz) {
            const glm::vec3 q = at(p, dz);
            return FaceCorner{q, n, projected_uv(n, q)};
        };
        triangle_facing(builder, {corner(s, -0.007f), corner(e, -0.007f), corner(e, 0.007f)});
        triangle_facing(builder, {corner(s, -0.007f), corner(e, 0.007f), corner(s, 0.007f)});
    }
}

void boot_faces(MeshBuilder& builder) {
    constexpr int steps = 40;
    constexpr int sides = 16;
    const auto radius = [](float t) {
        return 0.036f * (1.0f - 0.47222215f * t) *
               (1.0f - 0.14f * (1.0f - t) * (1.0f - std::cos(two_pi * 5.0f * t)) / 2.0f);
    };
    const auto corner = [&](int k, int j) {
        const float t = static_cast<float>(k) / steps;
        const float up = std::min(t + 0.0125f, 1.0f);
        const float down = std::max(t - 0.0125f, 0.0f);
        const float slope = (radius(up) - radius(down)) / ((up - down) * 0.1f);
        const float phi = two_pi * static_cast<float>(j) * 0.0625f;
        const float r = radius(t);
        return FaceCorner{{r * std::cos(phi), 0.1f * t, r * std::sin(phi)},
                          glm::normalize(glm::vec3{std::cos(phi), -slope, std::sin(phi)}),
                          {static_cast<float>(j) * 0.0625f, 0.1f * t}};
    };
    for (int k = 0; k < steps; ++k) {
        for (int j = 0; j < sides; ++j)
            quad(builder, {corner(k, j), corner(k + 1, j), corner(k + 1, j + 1), corner(k, j + 1)});
    }
}

void ski_face(MeshBuilder& builder, const std::array<glm::vec3, 4>& p, glm::vec3 hint) {
    glm::vec3 n = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[0]));
    if (glm::dot(n, hint) < 0.0f) n = -n;
    std::array<FaceCorner, 4> corners{};
    for (std::size_t i = 0; i < 4; ++i) corners[i] = {p[i], n, projected_uv(n, p[i])};
    quad(builder, corners);
}

Placement placement_between(glm::vec3 from, glm::vec3 to) {
    const glm::vec3 d = to - from;
    const float length = std::max(glm::length(d), 0.0001f);
    glm::vec3 a = d / length;
    Placement out;
    out.length = length;
    const glm::quat half_turn{-4.371139e-8f, 1.0f, 0.0f, 0.0f};  // w, x, y, z
    if (!(glm::dot(a, a) > 0.0f)) return out;
    a = glm::normalize(a);
    const float c = a.y;
    const glm::vec3 axis = glm::cross(glm::vec3{0.0f, 1.0f, 0.0f}, a);
    if (glm::dot(axis, axis) <= 1.4210855e-14f) {
        if (c < 0.0f) out.rotation = half_turn;
        return out;
    }
    if (c <= -1.0f) {
        out.rotation = half_turn;
    } else if (c < 1.0f) {
        const float angle = std::acos(c);
        const glm::vec3 u = glm::normalize(axis) * std::sin(angle / 2.0f);
        out.rotation = glm::quat{std::cos(angle / 2.0f), u.x, u.y, u.z};
    }
    return out;
}

}  // namespace client::car::car_mesh
