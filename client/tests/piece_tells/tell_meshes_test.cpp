// The parts piece tells are built from and the sizes they take from their
// pieces.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "client/effects/piece_tells/tell_meshes.hpp"

namespace {

namespace pt = client::effects::piece_tells;

TEST(TellMeshes, GlowsAreTheColoursLinearValueTimesTheStrength) {
    const auto red = pt::glow_strength({255, 36, 24}, 5.0f);
    EXPECT_NEAR(red[0], 5.0f, 1e-5f);
    EXPECT_NEAR(red[1], 0.0674f, 1e-4f);
    EXPECT_NEAR(red[2], 0.0276f, 1e-4f);
    EXPECT_EQ(pt::glow_strength({40, 38, 36}, 0.0f), (std::array<float, 3>{0, 0, 0}));

    const pt::Lamps lamps = pt::Lamps::make();
    EXPECT_EQ(&lamps.of(pt::LampColour::Red), &lamps.red);
    EXPECT_EQ(&lamps.of(pt::LampColour::Amber), &lamps.amber);
    EXPECT_EQ(&lamps.of(pt::LampColour::Green), &lamps.green);
    EXPECT_EQ(&lamps.of(pt::LampColour::Dark), &lamps.dark);
}

TEST(TellMeshes, BandsAndRingsAddTheirVerticesAndTriangles) {
    struct Case {
        const char* what;
        void (*add)(pt::Shell&);
        std::size_t vertices, triangles;
    };
    const Case cases[] = {
        {"disc", [](pt::Shell& s) { s.ring(-2.0f, 0.0f, 1.05f, -1.0f); }, 58, 28},
        {"annulus", [](pt::Shell& s) { s.ring(3.0f, 0.65f, 0.85f, 1.0f); }, 58, 56},
        {"band", [](pt::Shell& s) { s.band(false, -2.0f, 1.05f, 3.0f, 0.85f); }, 58, 56},
    };
    for (const Case& c : cases) {
        pt::Shell shell;
        c.add(shell);
        EXPECT_EQ(shell.skin.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(shell.skin.triangles.size(), c.triangles) << c.what;
        // Every triangle faces the way its vertices' normals point.
        for (const auto& t : shell.skin.triangles) {
            const auto& v = shell.skin.vertices;
            const glm::vec3 n =
                glm::cross(v[t[1]].position - v[t[0]].position, v[t[2]].position - v[t[0]].position);
            EXPECT_GE(glm::dot(n, v[t[0]].normal + v[t[1]].normal + v[t[2]].normal), 0.0f) << c.what;
        }
    }
    // A triangle against its normals is stored with its last two swapped.
    pt::Shell shell;
    shell.ring(0.0f, 0.5f, 1.0f, 1.0f);
    const std::size_t before = shell.skin.triangles.size();
    shell.triangle(0, 30, 29);  // inner 0, outer 1, outer 0: clockwise seen from +z
    ASSERT_EQ(shell.skin.triangles.size(), before + 1);
    EXPECT_EQ(shell.skin.triangles.back(), (std::array<std::uint32_t, 3>{0, 29, 30}));
}

TEST(TellMeshes, ABellFlaresFromItsThroatToItsLip) {
    const auto [side, up] = pt::bell_frame({0.0f, -1.0f, 0.0f});
    EXPECT_EQ(side, glm::vec3(0, 0, 1));
    EXPECT_EQ(pt::bell_frame({1.0f, 0.0f, 0.0f})[0], glm::vec3(0, 1, 0));
    const glm::vec3 origin{1, 2, 3}, axis{0, -1, 0};
    for (const float inset : {0.0f, 0.03f}) {
        const auto skin = pt::bell(origin, axis, side, up, inset, inset > 0 ? -1.0f : 1.0f);
        EXPECT_EQ(skin.vertices.size(), 189u);
        EXPECT_EQ(skin.triangles.size(), 320u);
        EXPECT_NEAR(glm::distance(skin.vertices.front().position, origin), 0.16f - inset, 1e-5f);
        const glm::vec3 lip_centre = origin + 0.9f * axis;
        EXPECT_NEAR(glm::distance(skin.vertices.back().position, lip_centre), 0.38f - inset, 1e-5f);
    }
}

TEST(TellMeshes, SizesComeFromThePieces) {
    const pt::TurretSize ball = pt::turret_size(0.6f);
    EXPECT_FLOAT_EQ(ball.ball, 1.2f);
    EXPECT_FLOAT_EQ(ball.muzzle, 0.85f);
    EXPECT_FLOAT_EQ(ball.breech, 1.05f);
    EXPECT_FLOAT_EQ(ball.bore, 0.65f);
    EXPECT_FLOAT_EQ(ball.cheek_x, 1.325f);
    const pt::TurretSize other = pt::turret_size(std::nullopt);
    EXPECT_FLOAT_EQ(other.muzzle, 1.5f);
    EXPECT_FLOAT_EQ(other.breech, 1.7f);
    EXPECT_FLOAT_EQ(other.bore, 1.3f);

    struct Flame {
        float force, size;
    };
    for (const Flame f : {Flame{10000, 1.2f}, Flame{100, 0.9f}, Flame{1e6f, 6.0f}, Flame{-5, 0.9f}})
        EXPECT_FLOAT_EQ(pt::flame_size(f.force), f.size) << f.force;

    const pt::Strip strip = pt::flipper_strip(0.5f, -1.0f, 3.0f);
    EXPECT_FLOAT_EQ(strip.length, (-1.0f + 3.0f - 0.6f) - (-1.0f + 0.6f + 0.35f));
    const pt::Strip short_one = pt::flipper_strip(0.5f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(short_one.length, 0.1f);
    EXPECT_FLOAT_EQ(short_one.centre, ((0.6f + 0.35f) + (1.0f - 0.6f)) / 2.0f);

    const pt::PadSteps steps = pt::pad_steps(2.0f);
    EXPECT_NEAR(steps.length, 0.6f, 1e-6f);
    const float at[4] = {-1.35f, -0.45f, 0.45f, 1.35f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(steps.z[k], at[k], 1e-5f) << k;
}

}  // namespace
