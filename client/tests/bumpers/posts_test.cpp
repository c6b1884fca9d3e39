// Bumper posts from a track's zones: which zones are round bumpers, which
// rails and which nothing; the up axis; the boxes grown below the bumpers.

#include <gtest/gtest.h>

#include <vector>

#include "client/effects/bumpers/posts.hpp"
#include "client/tests/bumpers/bumpers_map.hpp"
#include "game/track/track.hpp"

namespace client {
namespace bumper_posts_test_cases {

using effects::bumpers::BumperKind;
using game::sim::Fixed;
using game::sim::SurfaceZone;
using game::sim::Vec3;

Vec3 v(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

// A bumper zone at `centre` with the given axes and half extents.
SurfaceZone zone(Vec3 centre, std::array<Vec3, 3> axes, std::array<double, 3> half,
                 SurfaceZone::Kind kind = SurfaceZone::Kind::Bumper) {
    SurfaceZone z;
    z.kind = kind;
    z.box.center = centre;
    z.box.axis0 = axes[0];
    z.box.axis1 = axes[1];
    z.box.axis2 = axes[2];
    z.box.half0 = Fixed(half[0]);
    z.box.half1 = Fixed(half[1]);
    z.box.half2 = Fixed(half[2]);
    return z;
}

const std::array<Vec3, 3> upright{v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)};

TEST(BumperPosts, TheShapeOfAZoneSaysWhatItDraws) {
    struct Case {
        const char* what;
        std::array<double, 3> half;  // x, up, z
        std::optional<BumperKind> kind;
    };
    for (const Case& c : std::vector<Case>{
             {"level sides 1.00 and 0.99: round", {1.0, 0.5, 0.99}, BumperKind::Round},
             {"level sides 1.00 and 0.97: neither", {1.0, 0.5, 0.97}, std::nullopt},
             {"3.0 across each way: still round", {3.0, 0.5, 3.0}, BumperKind::Round},
             {"3.01 across each way: too wide, not a rail", {3.01, 0.5, 3.01}, std::nullopt},
             {"a cube-like box 4 m by 3 m: nothing", {2.0, 1.5, 1.5}, std::nullopt},
             {"10 m long and 0.5 m thick: a rail", {5.0, 1.0, 0.25}, BumperKind::Rail},
             {"exactly three times as long: a rail", {0.75, 1.0, 0.25}, BumperKind::Rail},
         }) {
        const std::vector<SurfaceZone> zones{zone(v(0, 0, 0), upright, c.half)};
        const auto posts = effects::bumpers::posts(zones);
        ASSERT_EQ(posts.size(), c.kind ? 1u : 0u) << c.what;
        if (c.kind) {
            EXPECT_EQ(posts[0].kind, *c.kind) << c.what;
        }
    }
}

TEST(BumperPosts, ARoundPostReachesEightCentimetresLowerAndNamesNoMaterials) {
    const std::vector<SurfaceZone> zones{zone(v(4, 2, -1), upright, {0.5, 0.6, 0.5})};
    const auto posts = effects::bumpers::posts(zones);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].axis, 1u);
    EXPECT_FALSE(posts[0].names.has_value());
    EXPECT_FLOAT_EQ(posts[0].half_extents[1], 0.64f);
    EXPECT_FLOAT_EQ(posts[0].centre.y, 1.96f);
    // Its top stays where the zone's was.
    EXPECT_FLOAT_EQ(posts[0].centre.y + posts[0].half_extents[1], 2.6f);
    EXPECT_FLOAT_EQ(posts[0].half_extents[0], 0.5f);
    EXPECT_FLOAT_EQ(posts[0].half_extents[2], 0.5f);
}

TEST(BumperPosts, ARailReachesTwoMetresLowerAndItsThinSideGrows) {
    const std::vector<SurfaceZone> zones{zone(v(0, 1, 0), upright, {5.0, 1.0, 0.25})};
    const auto posts = effects::bumpers::posts(zones);
    ASSERT_EQ(posts.size(), 1u);
    const auto& p = posts[0];
    EXPECT_EQ(p.kind, BumperKind::Rail);
    ASSERT_TRUE(p.names.has_value());
    EXPECT_EQ(*p.names, (std::vector<std::string>{"plastic_led_magenta", "plastic_tyre"}));
    EXPECT_FLOAT_EQ(p.half_extents[2], 0.35f);
    EXPECT_FLOAT_EQ(p.half_extents[0], 5.0f);
    EXPECT_FLOAT_EQ(p.half_extents[1], 2.0f);
    EXPECT_FLOAT_EQ(p.centre.y, 0.0f);
    // The bottom 2 m lower, the top where it was.
    EXPECT_FLOAT_EQ(p.centre.y - p.half_extents[1], -2.0f);
    EXPECT_FLOAT_EQ(p.centre.y + p.half_extents[1], 2.0f);

    // Thin along the first level axis instead: that one grows.
    const std::vector<SurfaceZone> other{zone(v(0, 1, 0), upright, {0.25, 1.0, 5.0})};
    const auto across = effects::bumpers::posts(other);
    ASSERT_EQ(across.size(), 1u);
    EXPECT_FLOAT_EQ(across[0].half_extents[0], 0.35f);
    EXPECT_FLOAT_EQ(across[0].half_extents[2], 5.0f);
}

TEST(BumperPosts, TheUpRowIsTheMostUprightAndPointsUp) {
    struct Case {
        const char* what;
        std::array<Vec3, 3> axes;
        std::size_t up;
        glm::vec3 up_row;
    };
    for (const Case& c : std::vector<Case>{
             {"lying on its side: the first axis up", {v(0, 1, 0), v(1, 0, 0), v(0, 0, 1)}, 0, {0, 1, 0}},
             {"upside down: the row negated", {v(1, 0, 0), v(0, -1, 0), v(0, 0, 1)}, 1, {0, 1, 0}},
             {"the last axis up", {v(1, 0, 0), v(0, 0, 1), v(0, 1, 0)}, 2, {0, 1, 0}},
             {"a tie of the first two: the later",
              {v(0.6, 0.8, 0), v(-0.6, 0.8, 0), v(0, 0, 1)},
              1,
              {-0.6f, 0.8f, 0}},
             {"a tie of all three: the last",
              {v(0.8, 0.6, 0), v(0, 0.6, 0.8), v(-0.8, 0.6, 0)},
              2,
              {-0.8f, 0.6f, 0}},
         }) {
        const std::vector<SurfaceZone> zones{zone(v(0, 0, 0), c.axes, {0.5, 0.5, 0.5})};
        const auto posts = effects::bumpers::posts(zones);
        ASSERT_EQ(posts.size(), 1u) << c.what;
        EXPECT_EQ(posts[0].axis, c.up) << c.what;
        const glm::vec3 row = posts[0].axes[posts[0].axis];
        EXPECT_NEAR(row.x, c.up_row.x, 1e-6f) << c.what;
        EXPECT_NEAR(row.y, c.up_row.y, 1e-6f) << c.what;
        EXPECT_NEAR(row.z, c.up_row.z, 1e-6f) << c.what;
        EXPECT_GE(row.y, 0.0f) << c.what;
    }
}

TEST(BumperPosts, PostsKeepTheZonesOrderAndPassOverBelts) {
    const std::vector<SurfaceZone> zones{
        zone(v(1, 0, 0), upright, {0.5, 0.5, 0.5}),
        zone(v(2, 0, 0), upright, {0.5, 0.5, 0.5}, SurfaceZone::Kind::Conveyor),
        zone(v(3, 0, 0), upright, {2.0, 1.5, 1.5}),
        zone(v(4, 0, 0), upright, {5.0, 1.0, 0.25}),
        zone(v(5, 0, 0), upright, {0.7, 0.5, 0.7}),
    };
    const auto posts = effects::bumpers::posts(zones);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_FLOAT_EQ(posts[0].centre.x, 1.0f);
    EXPECT_EQ(posts[0].kind, BumperKind::Round);
    EXPECT_FLOAT_EQ(posts[1].centre.x, 4.0f);
    EXPECT_EQ(posts[1].kind, BumperKind::Rail);
    EXPECT_FLOAT_EQ(posts[2].centre.x, 5.0f);
    EXPECT_TRUE(effects::bumpers::posts({}).empty());
}

TEST(BumperPosts, TheBumpersMapHasThreeRoundBumpersAndARail) {
    auto track = game::track::Track::from_glb(testing::bumpers_map(), "bumpers", "bumpers map");
    ASSERT_TRUE(track.has_value()) << track.error().message;
    const auto posts = effects::bumpers::posts(track->collision.surface_zones);
    ASSERT_EQ(posts.size(), 4u);  // the crate's zone gives none
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(posts[i].kind, BumperKind::Round) << i;
    EXPECT_EQ(posts[3].kind, BumperKind::Rail);
    EXPECT_NEAR(posts[0].centre.x, -3.0f, 1e-5f);
    EXPECT_NEAR(posts[1].centre.z, 3.0f, 1e-5f);
}

}  // namespace bumper_posts_test_cases
}  // namespace client
