// The pieces bumpers are drawn from: counts, where their rings lie, their
// texture coordinates and normals, and the winding that faces them out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <glm/geometric.hpp>

#include "client/effects/bumpers/meshes.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client {
namespace bumper_meshes_test_cases {

using effects::bumpers::StaticVertex;
using effects::bumpers::SurfaceData;

std::vector<StaticVertex> vertices_of(const SurfaceData& data) {
    const auto& bytes = data.vertex_buffer.raw_data();
    std::vector<StaticVertex> out(bytes.size() / sizeof(StaticVertex));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(StaticVertex));
    return out;
}

float level_radius(glm::vec3 p) {
    return std::sqrt(p.x * p.x + p.z * p.z);
}

// Every triangle's normal points along `outward` of its centroid.
template <class Outward>
void expect_facing_out(const SurfaceData& data, Outward outward, const char* what) {
    const auto v = vertices_of(data);
    std::size_t against = 0;
    for (const auto& t : data.geometry_buffer.triangles()) {
        const glm::vec3 a = v[t[0]].position, b = v[t[1]].position, c = v[t[2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::dot(n, n) < 1e-12f) continue;  // degenerate
        if (glm::dot(n, outward((a + b + c) / 3.0f)) < 0.0f) ++against;
    }
    EXPECT_EQ(against, 0u) << what;
}

TEST(BumperMeshes, PiecesHaveTheirCountsAndFaceOut) {
    struct Case {
        const char* what;
        SurfaceData data;
        std::size_t vertices, triangles;
    };
    std::vector<Case> cases;
    cases.push_back({"band", effects::bumpers::band(false, 0.5f, 0.1f, 0.4f), 130, 128});
    cases.push_back({"tapered band", effects::bumpers::band(true, 0.5f, 0.1f, 0.4f), 130, 128});
    cases.push_back({"band with y1 = y0", effects::bumpers::band(false, 0.5f, 0.2f, 0.2f), 130, 128});
    cases.push_back({"disc", effects::bumpers::disc(0.5f, 0.3f), 66, 64});
    cases.push_back({"dome", effects::bumpers::dome(0.5f, 0.2f, 0.15f), 455, 704});
    for (const Case& c : cases) {
        EXPECT_EQ(c.data.vertex_buffer.vertex_count(), c.vertices) << c.what;
        EXPECT_EQ(c.data.geometry_buffer.size(), c.triangles) << c.what;
    }
    expect_facing_out(
        cases[0].data, [](glm::vec3 p) { return glm::vec3(p.x, 0, p.z); }, "band");
    expect_facing_out(
        cases[1].data, [](glm::vec3 p) { return glm::vec3(p.x, 0, p.z); }, "tapered band");
    expect_facing_out(
        cases[3].data, [](glm::vec3) { return glm::vec3(0, -1, 0); }, "disc");
    expect_facing_out(
        cases[4].data, [](glm::vec3 p) { return glm::vec3(p.x, p.y - 0.2f, p.z); }, "dome");
}

TEST(BumperMeshes, ABandIsMeasuredInMetresAndTheTaperMovesOnlyItsTop) {
    const float r = 0.8f;
    const auto plain = vertices_of(effects::bumpers::band(false, r, 0.1f, 0.5f));
    const auto tapered = vertices_of(effects::bumpers::band(true, r, 0.1f, 0.5f));
    ASSERT_EQ(plain.size(), tapered.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const bool top = i % 2 == 1;
        EXPECT_NEAR(level_radius(plain[i].position), r, 1e-5f) << i;
        EXPECT_NEAR(level_radius(tapered[i].position), top ? 0.985f * r : r, 1e-5f) << i;
        EXPECT_FLOAT_EQ(tapered[i].position.y, top ? 0.5f : 0.1f) << i;
        EXPECT_EQ(tapered[i].tex_coord, plain[i].tex_coord) << i;
        EXPECT_EQ(tapered[i].normal, plain[i].normal) << i;
    }
    // Column 0 faces −z; the last column closes the ring a full arc on.
    EXPECT_EQ(plain[0].position, glm::vec3(-0.0f, 0.1f, -r));
    EXPECT_EQ(plain[1].tex_coord, glm::vec2(0.0f, 0.4f));
    EXPECT_NEAR(plain[128].tex_coord.x, 6.2831855f * r, 1e-5f);
    EXPECT_NEAR(plain[128].position.x, plain[0].position.x, 1e-5f);
    EXPECT_NEAR(plain[128].position.z, plain[0].position.z, 1e-5f);
}

TEST(BumperMeshes, ADiscMapsItsRimOntoTheInscribedCircle) {
    const auto v = vertices_of(effects::bumpers::disc(0.7f, 0.25f));
    EXPECT_EQ(v[0].tex_coord, glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(v[0].position, glm::vec3(0.0f, 0.25f, 0.0f));
    EXPECT_EQ(v[1].tex_coord, glm::vec2(0.5f, 0.0f));
    EXPECT_NEAR(v[17].tex_coord.x, 0.0f, 1e-6f);  // a quarter turn on: θ = π/2
    EXPECT_NEAR(v[17].tex_coord.y, 0.5f, 1e-6f);
    for (const auto& p : v) EXPECT_EQ(p.normal, glm::vec3(0, -1, 0));
}

TEST(BumperMeshes, ADomeRisesFromItsFootRingToAPoint) {
    const float R = 0.6f, y0 = 0.2f, H = 0.3f;
    const auto v = vertices_of(effects::bumpers::dome(R, y0, H));
    for (std::size_t k = 0; k <= 64; ++k) {
        EXPECT_NEAR(level_radius(v[k].position), R, 1e-5f);
        EXPECT_FLOAT_EQ(v[k].position.y, y0);
        const auto& top = v[6 * 65 + k];
        EXPECT_NEAR(top.position.y, y0 + H, 1e-6f);
        EXPECT_LT(level_radius(top.position), 1e-7f * R);
        EXPECT_NEAR(top.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(top.normal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(top.normal.z, 0.0f, 1e-6f);
    }
    // The top ring's radius is R cos(1.5707964): about 4.4e-8 R.
    EXPECT_NEAR(level_radius(v[6 * 65].position) / R, 4.37e-8f, 0.1e-8f);
    EXPECT_EQ(v[65 * 3 + 10].tex_coord, glm::vec2(10.0f / 64.0f, 0.5f));
}

TEST(BumperMeshes, FacingSwapsTheLastTwoOnlyAgainstTheDirection) {
    std::vector<StaticVertex> v(3);
    v[0].position = {0, 0, 0};
    v[1].position = {1, 0, 0};
    v[2].position = {0, 1, 0};  // (a, b, c) faces +z
    struct Case {
        const char* what;
        glm::vec3 d;
        std::array<std::uint32_t, 3> made;
    };
    for (const Case& c : std::vector<Case>{{"along", {0, 0, 1}, {0, 1, 2}},
                                           {"against", {0, 0, -1}, {0, 2, 1}},
                                           {"across: unchanged", {1, 0, 0}, {0, 1, 2}}}) {
        std::vector<kelvane_math::TriangleDefinition> out;
        effects::bumpers::facing(out, v, v.size(), 0, 1, 2, c.d);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].indices, c.made) << c.what;
    }
    std::vector<kelvane_math::TriangleDefinition> out;
    EXPECT_NE(common::testing::panic_text([&] {
                  effects::bumpers::facing(out, v, v.size(), 0, 1, 3, {0, 0, 1});
              }),
              "");
    EXPECT_TRUE(out.empty());
}

TEST(BumperMeshes, ARailSurfaceIsPlacedFromItsPivotAndMeasuredAlongTheRail) {
    std::vector<scene::map_batch::CutTriangle> cut{
        {{2, 1, 5}, {4, 1, 5}, {4, 2, 5}, {0, 0, -1}},
        {{2, 1, 5}, {4, 2, 5}, {2, 2, 5}, {0, 0, -1}},
    };
    effects::bumpers::RailFrame frame;
    frame.along = {1, 0, 0};
    frame.up_row = {0, 1, 0};
    frame.along_min = 2.0f;
    frame.up_min = 1.0f;
    frame.origin = {3, 0, 5};
    const SurfaceData with = effects::bumpers::rail_surface(cut, frame, true);
    const SurfaceData without = effects::bumpers::rail_surface(cut, frame, false);
    const auto v = vertices_of(with);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].position, glm::vec3(-1, 1, 0));
    EXPECT_EQ(v[2].tex_coord, glm::vec2(2.0f, 1.0f));
    EXPECT_EQ(v[4].normal, glm::vec3(0, 0, -1));
    ASSERT_EQ(with.geometry_buffer.size(), 2u);
    EXPECT_EQ(with.geometry_buffer.triangles()[1].indices, (std::array<std::uint32_t, 3>{3, 4, 5}));
    for (const auto& p : vertices_of(without)) EXPECT_EQ(p.tex_coord, glm::vec2(0.0f));
}

}  // namespace bumper_meshes_test_cases
}  // namespace client
