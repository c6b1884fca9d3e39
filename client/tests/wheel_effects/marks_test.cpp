// Tyre-mark strips: stretched quads on the straight, mitred joints at a
// bend, the strip lifts, the chunk limit, and the statistics line.

#include <gtest/gtest.h>

#include <cstring>

#include "client/effects/wheel_effects/marks.hpp"
#include "client/effects/wheel_effects/stats.hpp"

namespace {

namespace we = client::effects::wheel_effects;
using K = game::track::SurfaceKind;

we::MarkPoint point_at(glm::vec3 at, float opacity = 0.6f) {
    we::MarkPoint p;
    p.position = at;
    p.normal = {0, 1, 0};
    p.half_width = 0.1f;
    p.opacity = opacity;
    p.lift = 0.02f;
    return p;
}

TEST(TyreMarks, AStraightTenMetresIsThreeQuadsWhoseLengthsSumToTen) {
    we::Marks marks;
    float laid = 0.0f;
    for (int i = 0; i <= 200; ++i)
        laid +=
            marks.lay(0, K::Asphalt, 0x262626, 0, 0, point_at({0.0f, 0.0f, 0.05f * static_cast<float>(i)}));
    EXPECT_NEAR(laid, 10.0f, 1e-4f);
    ASSERT_EQ(marks.chunks.size(), 1u);
    const auto& v = marks.chunks[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    const float spans[3][2] = {{0.0f, 4.0f}, {4.0f, 8.0f}, {8.0f, 10.0f}};
    for (std::size_t q = 0; q < 3; ++q) {
        EXPECT_NEAR(v[4 * q].position.z, spans[q][0], 1e-4f) << q;
        EXPECT_NEAR(v[4 * q + 2].position.z, spans[q][1], 1e-4f) << q;
        // Lifted off the ground, half a width to each side, v along the strip.
        EXPECT_NEAR(v[4 * q].position.y, 0.02f, 1e-6f);
        EXPECT_NEAR(std::abs(v[4 * q].position.x), 0.1f, 1e-6f);
        EXPECT_NEAR(v[4 * q + 2].tex_coord.y, spans[q][1], 1e-3f);
        EXPECT_EQ(v[4 * q].color, (std::array<std::uint8_t, 4>{0x26, 0x26, 0x26, 153}));
    }
}

TEST(TyreMarks, TheFirstPointAnchorsAndNearPointsAddNothing) {
    we::Marks marks;
    EXPECT_EQ(marks.lay(0, K::Dirt, 1, 0, 0, point_at({0, 0, 0})), 0.0f);
    EXPECT_EQ(marks.lay(0, K::Dirt, 1, 0, 0, point_at({0, 0, 0.19f})), 0.0f);
    EXPECT_TRUE(marks.chunks.empty());
    EXPECT_NEAR(marks.lay(0, K::Dirt, 1, 0, 0, point_at({0, 0, 0.2f})), 0.2f, 1e-6f);
    EXPECT_EQ(marks.chunks.at(0).vertices.size(), 4u);
    // A change of colour, of surface or a jump starts a strip of its own.
    EXPECT_EQ(marks.lay(0, K::Dirt, 2, 0, 0, point_at({0, 0, 0.5f})), 0.0f);
    EXPECT_EQ(marks.lay(0, K::Sand, 2, 0, 0, point_at({0, 0, 0.8f})), 0.0f);
    EXPECT_EQ(marks.lay(0, K::Sand, 2, 0, 0, point_at({0, 0, 4.0f})), 0.0f);
    EXPECT_EQ(marks.strips, 4u);
}

TEST(TyreMarks, ABendJoinsTheQuadsEdgeToEdge) {
    we::Marks marks;
    for (int i = 0; i <= 20; ++i)
        marks.lay(0, K::Asphalt, 7, 0, 0, point_at({0, 0, 0.1f * static_cast<float>(i)}));
    // Turn 10 degrees to the right and go on.
    const glm::vec3 bend{0, 0, 2.0f};
    const glm::vec3 dir{std::sin(0.1745f), 0, std::cos(0.1745f)};
    for (int i = 1; i <= 10; ++i)
        marks.lay(0, K::Asphalt, 7, 0, 0, point_at(bend + dir * (0.1f * static_cast<float>(i))));
    const auto& v = marks.chunks.at(0).vertices;
    ASSERT_EQ(v.size(), 8u);
    // The old quad's far edge (2, 3) is the new quad's near edge (1, 0).
    EXPECT_EQ(std::memcmp(&v[2], &v[5], sizeof(we::MarkVertex)), 0);
    EXPECT_EQ(std::memcmp(&v[3], &v[4], sizeof(we::MarkVertex)), 0);
    // Mitred: the shared edge halves the turn, so it is not square to either quad.
    const glm::vec3 e = v[4].edge;
    EXPECT_GT(std::abs(glm::dot(glm::normalize(e), glm::vec3(0, 0, 1))), 0.05f);
    EXPECT_GT(std::abs(glm::dot(glm::normalize(e), dir)), 0.05f);
}

TEST(TyreMarks, StripsOfALayerAreLiftedInTurnsOfTwelve) {
    we::Marks ruts(0.0007f);
    for (int s = 0; s < 13; ++s) {
        const float x = 10.0f * static_cast<float>(s);
        ruts.lay(0, K::Mud, 1, 0, 0, point_at({x, 0, 0}));
        EXPECT_NEAR(ruts.lanes[0].lift, static_cast<float>(s % 12) * 0.0007f, 1e-7f) << s;
        ruts.end_strip(0);
    }
}

TEST(TyreMarks, TheSixtyFifthChunkDropsTheOldestAndIdsNeverReturn) {
    we::Marks marks;
    // Wheel 1 keeps an open quad in the very first chunk.
    marks.lay(1, K::Asphalt, 1, 0, 0, point_at({100, 0, 0}));
    marks.lay(1, K::Asphalt, 1, 0, 0, point_at({100, 0, 1}));
    // Wheel 0 fills chunks with one quad per bend: zigzag.
    int made = 0;
    for (int i = 0; marks.next_id < 65; ++i, ++made) {
        const float x = (i % 2 == 0) ? 0.0f : 0.5f;
        marks.lay(0, K::Asphalt, 1, 0, 0, point_at({x, 0, 0.5f * static_cast<float>(i)}));
        ASSERT_LT(made, 20000);
    }
    EXPECT_EQ(marks.chunks.size(), 64u);
    EXPECT_EQ(marks.chunks.front().id, 1u);
    EXPECT_FALSE(marks.lanes[1].anchor);
    // Its next point starts a new strip.
    const std::uint32_t strips = marks.strips;
    EXPECT_EQ(marks.lay(1, K::Asphalt, 1, 0, 0, point_at({100, 0, 1.5f})), 0.0f);
    EXPECT_EQ(marks.strips, strips + 1);

    // A write below the front id changes nothing.
    const auto before = marks.chunks.front().vertices;
    marks.chunks.front().dirty = false;
    marks.write(0, 0, {});
    EXPECT_FALSE(marks.chunks.front().dirty);
    EXPECT_EQ(marks.chunks.front().vertices, before);

    const std::uint64_t next = marks.next_id;
    marks.clear();
    EXPECT_TRUE(marks.chunks.empty());
    marks.lay(0, K::Asphalt, 1, 0, 0, point_at({0, 0, 0}));
    marks.lay(0, K::Asphalt, 1, 0, 0, point_at({0, 0, 1}));
    ASSERT_EQ(marks.chunks.size(), 1u);
    EXPECT_EQ(marks.chunks.front().id, next);
}

TEST(TyreMarks, CarriersKeepChunksOfTheirOwn) {
    we::Marks marks;
    marks.lay(0, K::Asphalt, 1, 0, 0, point_at({0, 0, 0}));
    marks.lay(0, K::Asphalt, 1, 0, 0, point_at({0, 0, 1}));
    marks.lay(1, K::Asphalt, 1, 0, 0, point_at({2, 0, 0}));
    marks.lay(1, K::Asphalt, 1, 0, 0, point_at({2, 0, 1}));
    marks.lay(2, K::Metal, 1, 1, 3, point_at({0, 0, 0}));
    marks.lay(2, K::Metal, 1, 1, 3, point_at({0, 0, 1}));
    ASSERT_EQ(marks.chunks.size(), 2u);
    EXPECT_EQ(marks.chunks[0].vertices.size(), 8u);  // both wheels on the track
    EXPECT_EQ(marks.chunks[1].carrier_kind, 1u);
    EXPECT_EQ(marks.chunks[1].carrier_index, 3u);
}

TEST(WheelEffectStats, TheSummarySaysWhatWasThrown) {
    we::FxStats none;
    EXPECT_EQ(none.summary(), "no wheel effects");

    we::FxStats s;
    s.particles[0] = {120, 0, 0, 0, 4};
    s.mark_metres[0] = 35.2f;
    s.particles[3] = {0, 50, 12, 0, 0};
    s.water = {0, 0, 0, 30, 0};
    s.ski_metres[9] = 12.4f;
    s.coat[14] = 40;
    s.tread[5] = 7;
    EXPECT_EQ(
        s.summary(),
        "asphalt: smoke 120, sparks 4, marks 35 m. dirt: dust 50, debris 12, marks 0 m. in water: spray 30. "
        "skis on snow: ran 12 m, no particles. grass thrown off the treads: 7. mud flung off the tyres: 40");

    struct Case {
        we::FxStats stats;
        const char* line;
    };
    we::FxStats marks_only;
    marks_only.mark_metres[1] = 0.3f;
    we::FxStats ski_without_metres;
    ski_without_metres.ski_particles[2] = {1, 0, 0, 0, 0};
    we::FxStats columns;
    columns.add(K::Kerb, we::Stream::Sparks, 2);
    columns.add(K::Kerb, we::Stream::Smoke, 9);
    we::FxStats both;
    both.coat[4] = 1;
    both.tread[4] = 2;
    both.coat[5] = 3;
    for (const Case& c :
         {Case{marks_only, "concrete: no particles, marks 0 m"}, Case{ski_without_metres, "no wheel effects"},
          Case{columns, "kerb: smoke 9, sparks 2, marks 0 m"},
          Case{both,
               "gravel flung off the tyres: 1. gravel thrown off the treads: 2. grass flung off the "
               "tyres: 3"}})
        EXPECT_EQ(c.stats.summary(), c.line);
}

}  // namespace
