#include "client/car/car_mesh/ski.hpp"

#include <array>
#include <cmath>

#include <glm/geometric.hpp>

namespace client::car::car_mesh {

namespace ski_detail {

constexpr float thickness = 0.024f;

struct ProfilePoint {
    float z, y, half;
};

// A prism of `sides` quads round the segment from `a` to `b`, normals away
// from its axis.
void strut(MeshBuilder& builder, glm::vec3 a, glm::vec3 b, float radius, int sides) {
    const glm::vec3 dir = glm::normalize(b - a);
    const glm::vec3 ref = std::abs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 e1 = glm::normalize(glm::cross(dir, ref));
    const glm::vec3 e2 = glm::cross(dir, e1);
    for (int k = 0; k < sides; ++k) {
        const float a0 = 6.2831855f * static_cast<float>(k) / static_cast<float>(sides);
        const float a1 = 6.2831855f * static_cast<float>(k + 1) / static_cast<float>(sides);
        const glm::vec3 n0 = std::cos(a0) * e1 + std::sin(a0) * e2;
        const glm::vec3 n1 = std::cos(a1) * e1 + std::sin(a1) * e2;
        quad(builder, {FaceCorner{a + radius * n0, n0, {0, 0}}, FaceCorner{b + radius * n0, n0, {0, 1}},
                       FaceCorner{b + radius * n1, n1, {1, 1}}, FaceCorner{a + radius * n1, n1, {1, 0}}});
    }
}

}  // namespace ski_detail

void ski_faces(MeshBuilder& body, MeshBuilder& fittings, float R) {
    using ski_detail::ProfilePoint;
    using ski_detail::thickness;
    const float b = 0.014f - R;
    std::array<ProfilePoint, 9> P{};
    P[0] = {-0.65f, b + 0.012f, 0.072f};
    P[1] = {-0.57f, b, 0.09f};
    P[2] = {0.51f, b, 0.09f};
    for (int n = 1; n <= 6; ++n) {
        const float t = static_cast<float>(n) / 6.0f;
        P[static_cast<std::size_t>(2 + n)] = {0.51f + 0.34f * t, b + 0.14f * t * t,
                                              0.09f * (1.0f - 0.45f * t * t)};
    }
    // Downward normals across each point's chord, the top moved up along them.
    std::array<glm::vec3, 9> down{}, top{};
    std::array<float, 9> along{};
    for (std::size_t k = 0; k < 9; ++k) {
        const ProfilePoint& prev = P[k == 0 ? 0 : k - 1];
        const ProfilePoint& next = P[k == 8 ? 8 : k + 1];
        const float dz = next.z - prev.z, dy = next.y - prev.y;
        const float l = std::sqrt(dz * dz + dy * dy);
        down[k] = {0.0f, -dz / l, dy / l};
        top[k] = glm::vec3(0.0f, P[k].y, P[k].z) - thickness * down[k];
        if (k > 0) {
            const glm::vec3 step(P[k].half - P[k - 1].half, P[k].y - P[k - 1].y, P[k].z - P[k - 1].z);
            along[k] = along[k - 1] + glm::length(step);
        }
    }
    const auto at = [&](std::size_t k, float x, bool upper) {
        const glm::vec3 base = upper ? top[k] : glm::vec3(0.0f, P[k].y, P[k].z);
        return glm::vec3(x, base.y, base.z);
    };
    for (std::size_t k = 0; k + 1 < 9; ++k) {
        const float h0 = P[k].half, h1 = P[k + 1].half;
        quad(body, {FaceCorner{at(k, h0, false), down[k], {h0, along[k]}},
                    FaceCorner{at(k, -h0, false), down[k], {-h0, along[k]}},
                    FaceCorner{at(k + 1, -h1, false), down[k + 1], {-h1, along[k + 1]}},
                    FaceCorner{at(k + 1, h1, false), down[k + 1], {h1, along[k + 1]}}});
        quad(body, {FaceCorner{at(k, h0, true), -down[k], {h0, along[k]}},
                    FaceCorner{at(k, -h0, true), -down[k], {-h0, along[k]}},
                    FaceCorner{at(k + 1, -h1, true), -down[k + 1], {-h1, along[k + 1]}},
                    FaceCorner{at(k + 1, h1, true), -down[k + 1], {h1, along[k + 1]}}});
        for (const float side : {1.0f, -1.0f}) {
            const glm::vec3 n(side, 0.0f, 0.0f);
            quad(body, {FaceCorner{at(k, side * h0, false), n, {along[k], 0.0f}},
                        FaceCorner{at(k + 1, side * h1, false), n, {along[k + 1], 0.0f}},
                        FaceCorner{at(k + 1, side * h1, true), n, {along[k + 1], thickness}},
                        FaceCorner{at(k, side * h0, true), n, {along[k], thickness}}});
        }
    }
    const auto end_cap = [&](std::size_t k, glm::vec3 n) {
        const float h = P[k].half;
        quad(body, {FaceCorner{at(k, h, false), n, {h, 0.0f}}, FaceCorner{at(k, -h, false), n, {-h, 0.0f}},
                    FaceCorner{at(k, -h, true), n, {-h, thickness}},
                    FaceCorner{at(k, h, true), n, {h, thickness}}});
    };
    end_cap(0, -glm::normalize(glm::vec3(0.0f, P[1].y - P[0].y, P[1].z - P[0].z)));
    end_cap(8, glm::normalize(glm::vec3(0.0f, P[8].y - P[7].y, P[8].z - P[7].z)));

    // The keel inside the ski's bottom, down to the tyre's lowest point.
    const float kb = b + 0.002f;
    ski_face(fittings,
             {glm::vec3(0.011f, kb, -0.53f), {0.011f, kb, 0.49f}, {0.0f, -R, 0.462f}, {0.0f, -R, -0.502f}},
             {1.0f, -0.5f, 0.0f});
    ski_face(fittings,
             {glm::vec3(-0.011f, kb, -0.53f), {-0.011f, kb, 0.49f}, {0.0f, -R, 0.462f}, {0.0f, -R, -0.502f}},
             {-1.0f, -0.5f, 0.0f});
    const glm::vec3 rear_n(0.0f, -0.8944272f, -0.4472136f), front_n(0.0f, -0.8944272f, 0.4472136f);
    triangle_facing(fittings, {FaceCorner{{0.011f, kb, -0.53f}, rear_n, {0.011f, -0.53f}},
                               FaceCorner{{-0.011f, kb, -0.53f}, rear_n, {-0.011f, -0.53f}},
                               FaceCorner{{0.0f, -R, -0.502f}, rear_n, {0.0f, -0.502f}}});
    triangle_facing(fittings, {FaceCorner{{0.011f, kb, 0.49f}, front_n, {0.011f, 0.49f}},
                               FaceCorner{{-0.011f, kb, 0.49f}, front_n, {-0.011f, 0.49f}},
                               FaceCorner{{0.0f, -R, 0.462f}, front_n, {0.0f, 0.462f}}});

    // The pylon from just under the hub down to the ski.
    const float hy = -0.0375f, ly = b + 0.020f;
    ski_face(fittings,
             {glm::vec3(0.03f, hy, 0.045f), {-0.03f, hy, 0.045f}, {-0.045f, ly, 0.17f}, {0.045f, ly, 0.17f}},
             {0.0f, 0.0f, 0.045f});
    ski_face(
        fittings,
        {glm::vec3(-0.03f, hy, 0.045f), {-0.03f, hy, -0.045f}, {-0.045f, ly, -0.17f}, {-0.045f, ly, 0.17f}},
        {-0.03f, 0.0f, 0.0f});
    ski_face(
        fittings,
        {glm::vec3(-0.03f, hy, -0.045f), {0.03f, hy, -0.045f}, {0.045f, ly, -0.17f}, {-0.045f, ly, -0.17f}},
        {0.0f, 0.0f, -0.045f});
    ski_face(fittings,
             {glm::vec3(0.03f, hy, -0.045f), {0.03f, hy, 0.045f}, {0.045f, ly, 0.17f}, {0.045f, ly, -0.17f}},
             {0.03f, 0.0f, 0.0f});

    ski_detail::strut(fittings, {0.0f, b + 0.012f, 0.03f}, {0.0f, -0.02f, 0.4f}, 0.01f, 8);
    ski_detail::strut(fittings, {0.0f, b + 0.012f, -0.03f}, {0.0f, -0.02f, -0.36f}, 0.01f, 8);

    // The hub drum round the axle, closed at both ends.
    for (int k = 0; k < 12; ++k) {
        const float a0 = 6.2831855f * static_cast<float>(k) / 12.0f;
        const float a1 = 6.2831855f * static_cast<float>(k + 1) / 12.0f;
        const glm::vec3 n0(0.0f, std::cos(a0), std::sin(a0)), n1(0.0f, std::cos(a1), std::sin(a1));
        quad(fittings, {FaceCorner{glm::vec3(-0.11f, 0, 0) + 0.075f * n0, n0, {0, 0}},
                        FaceCorner{glm::vec3(0.11f, 0, 0) + 0.075f * n0, n0, {1, 0}},
                        FaceCorner{glm::vec3(0.11f, 0, 0) + 0.075f * n1, n1, {1, 1}},
                        FaceCorner{glm::vec3(-0.11f, 0, 0) + 0.075f * n1, n1, {0, 1}}});
        for (const float side : {1.0f, -1.0f}) {
            const glm::vec3 n(side, 0.0f, 0.0f), c(0.11f * side, 0.0f, 0.0f);
            triangle_facing(fittings, {FaceCorner{c, n, {0, 0}}, FaceCorner{c + 0.075f * n0, n, {n0.y, n0.z}},
                                       FaceCorner{c + 0.075f * n1, n, {n1.y, n1.z}}});
        }
    }
}

}  // namespace client::car::car_mesh
