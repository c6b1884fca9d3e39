// The flag cloth on its own: its links, the noise behind its wind, a cloth
// hanging in still air onto a body, the mast's bound, air on a collapsed
// triangle, lying on the body, and a substep that allocates nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "client/car/car_flag/cloth.hpp"
#include "common/tests/support/counting_allocator.hpp"

namespace car_cloth_test {

namespace cf = client::car::car_flag;
using client::car::car_mesh::BodyTop;

// A body top of one height list over every 2 cm cell of x0..x0 + 0.02 columns, z likewise.
BodyTop flat_top(float x0, float z0, std::size_t columns, std::size_t rows, std::vector<float> heights) {
    BodyTop top;
    top.x0 = x0;
    top.z0 = z0;
    top.columns = columns;
    top.rows = rows;
    top.cells.assign(columns * rows, heights);
    return top;
}

// A mast standing at the world's origin, 0.8 m tall, the flag towards -z.
cf::FlagFrame upright_frame() {
    return {{0.0f, 0.8f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0.8f};
}

// The flag spread flat from its mast, or hanging 0.9 rad below the
// horizontal with a slight ripple, as the driver lays it out before settling.
void spread(cf::Cloth& cloth, const cf::FlagFrame& frame, bool hanging = false) {
    const glm::vec3 n = glm::cross(frame.a, frame.b);
    const glm::vec3 along = hanging ? std::cos(0.9f) * frame.b - std::sin(0.9f) * frame.a : frame.b;
    const float dx = cloth.width / 15.0f, dy = cloth.height / 10.0f;
    for (std::size_t r = 0; r < cf::cloth_rows; ++r)
        for (std::size_t c = 0; c < cf::cloth_columns; ++c) {
            const float fr = static_cast<float>(r), fc = static_cast<float>(c);
            const float ripple =
                hanging ? fc / 15.0f * 0.01f * cloth.width * std::sin(1.3f * fc + 0.7f * fr) : 0.0f;
            const glm::vec3 p = cf::mast_line(frame, glm::vec2(0.0f), 1.0f - fr * dy / frame.length) +
                                fc * dx * along + ripple * n;
            cloth.positions[16 * r + c] = cloth.previous[16 * r + c] = p;
        }
}

TEST(FlagCloth, TheGridHasItsLinksInPointOrder) {
    const cf::Cloth cloth = cf::Cloth::make(0.68f, 0.51f, 7);
    ASSERT_EQ(cloth.constraints.size(), 923u);
    const float dx = 0.68f / 15.0f, dy = 0.51f / 10.0f, diag = std::sqrt(dx * dx + dy * dy);
    struct Expected {
        std::size_t at;
        std::uint16_t first, second;
        float rest, stiffness;
    };
    // Point 0: horizontal, vertical, diagonal, the two bends; point 1 adds the anti-diagonal.
    const std::vector<Expected> cases{
        {0, 0, 1, dx, 1.0f},      {1, 0, 16, dy, 1.0f}, {2, 0, 17, diag, 0.6f}, {3, 0, 2, 2 * dx, 0.2f},
        {4, 0, 32, 2 * dy, 0.2f}, {5, 1, 2, dx, 1.0f},  {8, 1, 16, diag, 0.6f}, {922, 174, 175, dx, 1.0f},
    };
    for (const Expected& e : cases) {
        const cf::ClothLink& link = cloth.constraints[e.at];
        EXPECT_EQ(link.first, e.first) << e.at;
        EXPECT_EQ(link.second, e.second) << e.at;
        EXPECT_FLOAT_EQ(link.rest, e.rest) << e.at;
        EXPECT_FLOAT_EQ(link.stiffness, e.stiffness) << e.at;
    }
    // 165 along, 160 down, 150 each diagonal, 154 and 144 bends.
    std::size_t along = 0, down = 0, diagonal = 0, bends = 0;
    for (const cf::ClothLink& link : cloth.constraints) {
        const int step = link.second - link.first;
        along += step == 1;
        down += step == 16;
        diagonal += step == 15 || step == 17;
        bends += step == 2 || step == 32;
        EXPECT_LT(link.second, cf::cloth_particles);
    }
    EXPECT_EQ(along, 165u);
    EXPECT_EQ(down, 160u);
    EXPECT_EQ(diagonal, 300u);
    EXPECT_EQ(bends, 298u);
    EXPECT_FLOAT_EQ(cloth.wind, 1.5f);
    EXPECT_FLOAT_EQ(cloth.turbulence, 0.15f);
    EXPECT_FLOAT_EQ(cloth.damping, 0.002f);
    EXPECT_FALSE(cloth.last_frame.has_value());
}

TEST(FlagCloth, TheNoiseHashesItsKeys) {
    EXPECT_EQ(cf::noise_hash(0), 14819496.0f * std::ldexp(1.0f, -24));
    // Every value lies in [0, 1) in steps of 2^-24.
    for (std::uint64_t k : {1ull, 2ull, 0xFFFFFFFFFFFFFFFFull, 1ull << 40}) {
        const float v = cf::noise_hash(k);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        EXPECT_EQ(v * 16777216.0f, std::floor(v * 16777216.0f));
    }
    // At whole coordinates the noise is the hash of the point and the salt.
    const std::uint64_t salt = std::uint64_t{0x2C1B} << 32;
    EXPECT_EQ(cf::noise1(3.0, 0x2C1B), cf::noise_hash(3 ^ salt));
    EXPECT_EQ(cf::noise1(-2.0, 0x2C1B), cf::noise_hash(static_cast<std::uint64_t>(-2) ^ salt));
    // Halfway, the smooth weight is a half.
    const float half = cf::noise1(3.5, 0x2C1B);
    EXPECT_FLOAT_EQ(half, (cf::noise_hash(3 ^ salt) + cf::noise_hash(4 ^ salt)) / 2.0f);
    // Far beyond a 64-bit integer, the point saturates.
    EXPECT_EQ(cf::noise1(1e30, 5), cf::noise_hash(static_cast<std::uint64_t>(INT64_MAX) ^ (5ull << 32)));
    const auto key = [](std::uint64_t i, std::uint64_t j, std::uint64_t s) {
        return cf::noise_hash((i * 0x2545F491ull) ^ (j * 0x9E3779B1ull) ^ (s << 32));
    };
    EXPECT_EQ(cf::noise2(2.0, 5.0, 9), key(2, 5, 9));
    EXPECT_FLOAT_EQ(cf::noise2(2.5, 5.0, 9), (key(2, 5, 9) + key(3, 5, 9)) / 2.0f);
    EXPECT_FLOAT_EQ(cf::noise2(2.0, 5.5, 9), (key(2, 5, 9) + key(2, 6, 9)) / 2.0f);
}

TEST(FlagCloth, InStillAirItHangsAndLiesOnTheBody) {
    // The body's top 0.6 m below the mast's top, under the whole flag.
    const BodyTop top = flat_top(-1.0f, -1.5f, 100, 100, {0.2f});
    const cf::ClothBody body{&top, glm::vec3(0.0f), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const cf::FlagFrame frame = upright_frame();
    cf::Cloth cloth = cf::Cloth::make(0.68f, 0.51f, 3);
    cloth.wind = 0.0f;
    cloth.damping = 0.01f;
    spread(cloth, frame, true);
    for (int i = 0; i < 480; ++i) cloth.substep(frame, glm::vec3(0.0f), glm::vec3(0.0f), body);

    // The free edge has fallen, nothing sank into the body, part of the
    // cloth rests on it, and the cloth has come to rest.
    std::size_t resting = 0;
    float moving = 0.0f;
    for (std::size_t i = 0; i < cf::cloth_particles; ++i) {
        const glm::vec3 world = frame.origin + cloth.positions[i];
        if (i % 16 != 0) {
            EXPECT_GE(world.y, 0.2f + 0.008f - 1e-4f) << i;
        }
        resting += std::abs(world.y - 0.208f) < 1e-3f;
        moving = std::max(moving, glm::length(cloth.positions[i] - cloth.previous[i]));
    }
    EXPECT_GT(resting, 10u);
    EXPECT_LT(frame.origin.y + cloth.positions[15].y, frame.origin.y - 0.3f);
    EXPECT_LT(moving, 1e-3f);
    EXPECT_NEAR(cloth.time, 4.0, 1e-9);
}

TEST(FlagCloth, AZeroAreaTriangleGetsNoAir) {
    const cf::FlagFrame frame = upright_frame();
    const cf::ClothBody body{};
    struct Case {
        const char* what;
        bool collapse;
    };
    for (const Case c : {Case{"whole", false}, Case{"collapsed", true}}) {
        cf::Cloth cloth = cf::Cloth::make(0.4f, 0.3f, 11);
        spread(cloth, frame);
        // The bottom corner belongs to one triangle only, with 159 and 174.
        if (c.collapse) cloth.positions[175] = cloth.previous[175] = cloth.positions[159];
        cloth.substep(frame, glm::vec3(30.0f, 0.0f, 0.0f), glm::vec3(0.0f), body);
        if (c.collapse) {
            EXPECT_EQ(cloth.weights[175], 0.0f) << c.what;
            EXPECT_EQ(cloth.impulses[175], glm::vec3(0.0f)) << c.what;
        } else {
            EXPECT_GT(cloth.weights[175], 0.0f) << c.what;
            EXPECT_GT(glm::length(cloth.impulses[175]), 0.0f) << c.what;
        }
        // Its neighbours keep the other triangles' share.
        EXPECT_GT(cloth.weights[174], 0.0f) << c.what;
        EXPECT_GT(cloth.weights[159], 0.0f) << c.what;
        for (const glm::vec3& p : cloth.positions) ASSERT_TRUE(std::isfinite(glm::length(p))) << c.what;
    }
    // A cloth folded onto one point gets no air at all, and stays finite.
    cf::Cloth folded = cf::Cloth::make(0.4f, 0.3f, 11);
    folded.substep(frame, glm::vec3(30.0f, 0.0f, 0.0f), glm::vec3(0.0f), body);
    for (std::size_t i = 0; i < cf::cloth_particles; ++i) {
        EXPECT_EQ(folded.weights[i], 0.0f);
        ASSERT_TRUE(std::isfinite(glm::length(folded.positions[i])));
    }
}

TEST(FlagCloth, LyingOnTheBodyTakesOnlyNearHeights) {
    // A body turned a quarter about y and standing off the frame's origin:
    // its x axis is the world's -z and its z axis the world's x.
    const BodyTop top = flat_top(-0.5f, -0.5f, 50, 50, {0.2f, 0.5f});
    const cf::ClothBody body{&top, {1.0f, 0.1f, 2.0f}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    const cf::FlagFrame frame{{1.0f, 1.0f, 2.0f}, {0, 1, 0}, {0, 0, -1}, 1.0f};
    const glm::vec3 offset = body.position - frame.origin;
    const auto at = [&](float bx, float by, float bz) {
        return offset + bx * body.x + by * body.y + bz * body.z;
    };
    struct Case {
        const char* what;
        float by, reach;
        bool lifted;
        float to;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases{
        {"0.1 m below the top, reach 0.06", 0.4f, 0.06f, false, 0.0f},
        {"0.05 m below the top", 0.45f, 0.06f, true, 0.508f},
        {"just above the top", 0.505f, 0.06f, true, 0.508f},
        {"more than 8 mm above", 0.51f, 0.06f, false, 0.0f},
        {"near the lower height", 0.18f, 0.06f, true, 0.208f},
        {"any depth, infinite reach", -3.0f, inf, true, 0.508f},
        {"between, infinite reach", 0.3f, inf, true, 0.508f},
    };
    for (const Case& c : cases) {
        cf::Cloth cloth = cf::Cloth::make(0.4f, 0.3f, 1);
        const glm::vec3 p = at(0.1f, c.by, 0.05f);
        const glm::vec3 before = at(0.2f, c.by + 0.3f, -0.05f);  // it moved -0.1 along x, +0.1 along z
        cloth.positions[20] = p;
        cloth.previous[20] = before;
        cloth.positions[16] = p;  // column 0 is never lifted
        cloth.lie_on(frame, body, c.reach);
        EXPECT_EQ(cloth.positions[16], p) << c.what;
        if (!c.lifted) {
            EXPECT_EQ(cloth.positions[20], p) << c.what;
            EXPECT_EQ(cloth.previous[20], before) << c.what;
            continue;
        }
        const glm::vec3 want = at(0.1f, c.to, 0.05f);
        const glm::vec3 want_previous = at(0.1f + 0.02f, c.to, 0.05f - 0.02f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(cloth.positions[20][k], want[k], 1e-5f) << c.what << " " << k;
            EXPECT_NEAR(cloth.previous[20][k], want_previous[k], 1e-5f) << c.what << " " << k;
        }
    }
    // 0.1 m below the only height of its cell, with the reach the substep uses.
    {
        const BodyTop single = flat_top(-0.5f, -0.5f, 50, 50, {0.5f});
        const cf::ClothBody on_single{&single, body.position, body.x, body.y, body.z};
        cf::Cloth cloth = cf::Cloth::make(0.4f, 0.3f, 1);
        const glm::vec3 p = at(0.1f, 0.4f, 0.05f);
        cloth.positions[20] = cloth.previous[20] = p;
        cloth.lie_on(frame, on_single, 0.06f);
        EXPECT_EQ(cloth.positions[20], p);
        cloth.lie_on(frame, on_single, 0.11f);
        EXPECT_NEAR(cloth.positions[20].y, at(0.1f, 0.508f, 0.05f).y, 1e-5f);
    }
    // Outside the grid nothing is lifted.
    cf::Cloth cloth = cf::Cloth::make(0.4f, 0.3f, 1);
    const glm::vec3 outside = at(0.6f, 0.45f, 0.0f);
    cloth.positions[20] = outside;
    cloth.lie_on(frame, body, inf);
    EXPECT_EQ(cloth.positions[20], outside);
}

TEST(FlagCloth, TheMastTipStaysWithinTenDegreesInAGale) {
    // 70 m/s across the mast, with the mast kicked hard: the tip never
    // leaves 0.5 L tan 10 degrees, and no free particle comes nearer the
    // mast's centre line than 14 mm.
    const BodyTop top = flat_top(-1.0f, -1.5f, 100, 100, {0.0f});
    const cf::ClothBody body{&top, glm::vec3(0.0f), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const cf::FlagFrame frame = upright_frame();
    cf::Cloth cloth = cf::Cloth::make(0.68f, 0.51f, 5);
    spread(cloth, frame);
    const float limit = 0.5f * frame.length * 0.17632699f;
    float most = 0.0f;
    for (int i = 0; i < 600; ++i) {
        const float side = (i / 60) % 2 == 0 ? 70.0f : -70.0f;
        if (i % 60 == 0) cloth.bend_velocity += glm::vec2(3.0f, -3.0f);
        cloth.substep(frame, glm::vec3(side, 0.0f, 20.0f), glm::vec3(0.0f), body);
        ASSERT_LE(glm::length(cloth.bend), limit * (1.0f + 1e-6f)) << i;
        most = std::max(most, glm::length(cloth.bend));
        for (std::size_t k = 0; k < cf::cloth_particles; ++k) {
            if (k % 16 == 0) continue;
            const glm::vec3 p = cloth.positions[k];
            const float s = std::clamp(glm::dot(p, frame.a) / frame.length + 1.0f, 0.0f, 1.0f);
            const float off = glm::length(p - cf::mast_line(frame, cloth.bend, s));
            ASSERT_GE(off, cf::mast_clearance - 1e-6f) << i << " " << k;
        }
    }
    EXPECT_GT(most, limit * 0.999f);  // the kicks did reach the bound
}

TEST(FlagCloth, ASubstepAllocatesNothing) {
    const BodyTop top = flat_top(-1.0f, -1.5f, 100, 100, {0.3f});
    const cf::ClothBody body{&top, glm::vec3(0.0f), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const cf::FlagFrame frame = upright_frame();
    cf::Cloth cloth = cf::Cloth::make(0.68f, 0.51f, 5);
    spread(cloth, frame);
    cloth.substep(frame, glm::vec3(10.0f, 0.0f, 5.0f), glm::vec3(1.0f), body);
    const auto before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 10; ++i) cloth.substep(frame, glm::vec3(10.0f, 0.0f, 5.0f), glm::vec3(1.0f), body);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_NEAR(cloth.time, 11.0 / 120.0, 1e-12);
}

}  // namespace car_cloth_test
