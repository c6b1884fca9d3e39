#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/sim/bodies/narrow/polytope_contacts.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::bodies::narrow {
namespace {

using game::tests::v;

collision::Triangle triangle(Vec3 a, Vec3 b, Vec3 c, std::array<bool, 3> sharp = {true, true, true}) {
    return {a, b, c, (b - a).cross(c - a).normalized(), {}, sharp};
}

// Far bigger than a unit box; the origin lies well inside it.
collision::Triangle large_floor() {
    return triangle(v(-10, 0, -10), v(-10, 0, 30), v(30, 0, -10));
}

struct PosedBox {
    Polytope shape = box_polytope(Fixed(0.5), Fixed(0.5), Fixed(0.5));
    Placed placed;

    PosedBox(Vec3 at, Quat q = Quat::identity()) { placed.place(shape, at, q); }
    Solid solid() const { return {shape, placed}; }
};

TEST(PolytopeTriangle, BoxRestingOnTheFaceGivesFourPoints) {
    NarrowScratch scratch;
    const PosedBox box(v(0, 0.49, 0));
    const auto m = collide(box.solid(), Flat::make(large_floor(), box.placed.centre), scratch, Fixed(0.02));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count, 4u);
    EXPECT_EQ(m->normal, v(0, 1, 0));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m->points[i].separation.to_f64(), -0.01, 1e-12);
        EXPECT_NEAR(m->points[i].position.y.to_f64(), -0.005, 1e-12);
        EXPECT_EQ(m->points[i].position.x.abs(), Fixed(0.5));
        EXPECT_EQ(m->points[i].position.z.abs(), Fixed(0.5));
    }
}

TEST(PolytopeTriangle, SmallTriangleUnderTheBoxGivesItsCorners) {
    NarrowScratch scratch;
    // Near-equal face separations keep the triangle's face as the reference,
    // so the box's bottom face is cut down to the triangle.
    const collision::Triangle small = triangle(v(-0.1, 0, -0.1), v(-0.1, 0, 0.1), v(0.1, 0, -0.1));
    const PosedBox box(v(0, 0.49, 0));
    const auto m = collide(box.solid(), Flat::make(small, box.placed.centre), scratch, Fixed(0.02));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count, 3u);
    EXPECT_EQ(m->normal, v(0, 1, 0));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(m->points[i].separation.to_f64(), -0.01, 1e-12);
        EXPECT_NEAR(m->points[i].position.x.abs().to_f64(), 0.1, 1e-12);
    }
}

TEST(PolytopeTriangle, NothingBeyondTheMargin) {
    NarrowScratch scratch;
    const PosedBox high(v(0, 0.53, 0));
    EXPECT_FALSE(collide(high.solid(), Flat::make(large_floor(), high.placed.centre), scratch, Fixed(0.02)));
    // Beside the triangle, far past its sharp edge.
    const PosedBox aside(v(-12, 0.3, 0));
    EXPECT_FALSE(
        collide(aside.solid(), Flat::make(large_floor(), aside.placed.centre), scratch, Fixed(0.02)));
}

TEST(PolytopeTriangle, SmoothEdgeNeverPushesSideways) {
    NarrowScratch scratch;
    // A box pressed sideways against the smooth edge at x = −10 (edge 0),
    // its centre beside the triangle and below its plane: no axis comes from
    // that edge, and the box's +x face may not push it out across the edge.
    const PosedBox box(v(-10.45, -0.2, 0));
    const collision::Triangle smooth =
        triangle(v(-10, 0, -10), v(-10, 0, 30), v(30, 0, -10), {false, true, true});
    EXPECT_FALSE(collide(box.solid(), Flat::make(smooth, box.placed.centre), scratch, Fixed(0.02)));
    const auto sharp =
        collide(box.solid(), Flat::make(large_floor(), box.placed.centre), scratch, Fixed(0.02));
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->normal, v(-1, 0, 0));
}

TEST(PolytopePair, EqualFaceSeparationsKeepTheFirstBodysFace) {
    NarrowScratch scratch;
    const PosedBox top(v(0, 0.99, 0));
    const PosedBox bottom(v(0, 0, 0));
    const auto m = polytope_pair(top.solid(), bottom.solid(), Fixed(0.02), scratch);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count, 4u);
    // The top box's bottom face is the reference; its normal negated points
    // from the second body towards the first.
    EXPECT_EQ(m->normal, v(0, 1, 0));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m->points[i].separation.to_f64(), -0.01, 1e-12);
        EXPECT_NEAR(m->points[i].position.y.to_f64(), 0.495, 1e-12);
    }
    // Swapped, the other box's top face is the reference and the normal
    // flips with the order.
    const auto swapped = polytope_pair(bottom.solid(), top.solid(), Fixed(0.02), scratch);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->normal, v(0, -1, 0));
    EXPECT_FALSE(polytope_pair(PosedBox(v(0, 1.03, 0)).solid(), bottom.solid(), Fixed(0.02), scratch));
}

TEST(PolytopePair, CrossedEdgesMeetAtOnePoint) {
    NarrowScratch scratch;
    // Two boxes turned 45° (the upper about z, the lower about x), so the
    // upper's bottom edge runs along z and the lower's top edge along x.
    const PosedBox upper(v(0, 1.41, 0),
                         Quat{Fixed(0), Fixed(0), Fixed(0.3826834323650898), Fixed(0.9238795325112867)});
    const PosedBox lower(v(0, 0, 0),
                         Quat{Fixed(0.3826834323650898), Fixed(0), Fixed(0), Fixed(0.9238795325112867)});
    const auto m = polytope_pair(upper.solid(), lower.solid(), Fixed(0.02), scratch);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->count, 1u);
    EXPECT_NEAR(m->normal.y.to_f64(), 1.0, 1e-9);
    EXPECT_NEAR(m->points[0].separation.to_f64(), 1.41 - std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(m->points[0].position.x.to_f64(), 0.0, 1e-9);
    EXPECT_NEAR(m->points[0].position.z.to_f64(), 0.0, 1e-9);
    EXPECT_NEAR(m->points[0].position.y.to_f64(), 0.705, 1e-9);
}

}  // namespace
}  // namespace game::sim::bodies::narrow
