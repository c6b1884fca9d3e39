#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::collision {
namespace {

using game::tests::v;

Triangle kerb(Vec3 a, Vec3 b, Vec3 c) {
    return *make_triangle(a, b, c, SurfaceKind::Kerb);
}

std::vector<Contact> capsule(const std::vector<Triangle>& triangles, Vec3 a, Vec3 b, double radius,
                             double margin = 0.01) {
    std::vector<std::uint32_t> candidates(triangles.size());
    std::iota(candidates.begin(), candidates.end(), 0u);
    std::vector<Contact> out{Contact{}};  // cleared by the query
    CollisionWorld::capsule_contacts_among(triangles, candidates, a, b, Fixed(radius), Fixed(margin), out);
    return out;
}

void expect_near(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR((got - want).length().to_f64(), 0.0, 1e-12) << what << ": " << got.debug();
}

// The square [-10, 10]² at y = 0, facing up, split along x = z: triangle 0
// holds x < z, triangle 1 x > z.
const std::vector<Triangle> floor_square{
    kerb(v(-10, 0, -10), v(-10, 0, 10), v(10, 0, 10)),
    kerb(v(-10, 0, -10), v(10, 0, 10), v(10, 0, -10)),
};

// A small floor triangle, facing up: corners (0, 0), (0, 1), (1, 0) in x, z.
const std::vector<Triangle> small{kerb(v(0, 0, 0), v(0, 0, 1), v(1, 0, 0))};

// A capsule lying in the plane of the small triangle, beside one of its
// edges and along it: it touches exactly while its distance from the edge is
// under the reach (radius 0.2 and margin 0.01), whichever way the triangle is
// wound, also just short of the reach, where the look ahead of the exact test
// must not turn the triangle away.
TEST(CapsuleContacts, BesideAnEdgeTouchesJustWhileWithinReach) {
    const double side = 1.0 / std::sqrt(2.0);
    const struct {
        const char* edge;
        Vec3 a, b;  // the segment at distance 0 from the edge
        Vec3 out;   // unit, across the edge away from the triangle
    } edges[] = {
        {"x = 0", v(0, 0, 0.2), v(0, 0, 0.8), v(-1, 0, 0)},
        {"z = 0", v(0.2, 0, 0), v(0.8, 0, 0), v(0, 0, -1)},
        {"x + z = 1", v(0.2, 0, 0.8), v(0.8, 0, 0.2), v(side, 0, side)},
    };
    const Triangle wound = small[0];
    const Triangle reversed = kerb(wound.a, wound.c, wound.b);
    for (const auto& e : edges) {
        for (const Triangle& t : {wound, reversed}) {
            for (const double d : {0.15, 0.2099, 0.2101, 0.215, 0.25}) {
                const Fixed at(d);
                const auto out = capsule({t}, e.a + e.out * at, e.b + e.out * at, 0.2);
                if (d < 0.21) {
                    ASSERT_EQ(out.size(), 1u) << e.edge << " at " << d;
                    EXPECT_NEAR(out[0].depth.to_f64(), 0.2 - d, 1e-9) << e.edge << " at " << d;
                } else {
                    EXPECT_TRUE(out.empty()) << e.edge << " at " << d;
                }
            }
        }
    }
}

// Places on the small triangle's border, each with the direction in the
// triangle's plane away from it there: across two edges and by two corners.
struct BorderPlace {
    const char* where;
    Vec3 at;   // on the triangle's border
    Vec3 out;  // unit, in the plane, away from the triangle
};

std::array<BorderPlace, 4> border_places() {
    const double side = 1.0 / std::sqrt(2.0);
    return {{
        {"across x = 0", v(0, 0, 0.5), v(-1, 0, 0)},
        {"across x + z = 1", v(0.5, 0, 0.5), v(side, 0, side)},
        {"by the corner (0, 0)", v(0, 0, 0), v(-side, 0, -side)},
        {"by the corner (1, 0)", v(1, 0, 0), v(side, 0, -side)},
    }};
}

// An upright capsule through the small triangle's plane just outside it,
// across an edge or by a corner: its nearest point on the triangle is that
// edge's or corner's, at distance d. It touches exactly while d is under the
// reach (radius 0.2 and margin 0.01), whichever way the triangle is wound.
// By a corner each box gap is only d / √2, so the box test keeps it to the
// end: the looks ahead of the nearest points must turn it away just beyond
// the reach and never just short of it.
TEST(CapsuleContacts, AcrossAnEdgeOrByACornerTouchesJustWhileWithinReach) {
    const Triangle wound = small[0];
    const Triangle reversed = kerb(wound.a, wound.c, wound.b);
    for (const BorderPlace& p : border_places()) {
        for (const Triangle& t : {wound, reversed}) {
            for (const double d : {0.15, 0.2099, 0.2101, 0.25}) {
                const Vec3 foot = p.at + p.out * Fixed(d);
                const auto out = capsule({t}, foot + v(0, -0.5, 0), foot + v(0, 0.5, 0), 0.2);
                if (d < 0.21) {
                    ASSERT_EQ(out.size(), 1u) << p.where << " at " << d;
                    EXPECT_NEAR(out[0].depth.to_f64(), 0.2 - d, 1e-9) << p.where << " at " << d;
                    expect_near(out[0].point, p.at, p.where);
                } else {
                    EXPECT_TRUE(out.empty()) << p.where << " at " << d;
                }
            }
        }
    }
}

// The look the car step thins its link lists with: an upright segment at
// distance d from the small triangle, beside an edge, by a corner or over
// the face, is sure to pass it beyond 0.21 only when d is beyond it, never
// when the segment is nearer or pierces the face; a segment with an end that
// is not a number is never sure.
TEST(CapsuleContacts, ASegmentIsSurelyBeyondADistanceOnlyWhenItIs) {
    const Fixed distance(0.21);
    const Triangle wound = small[0];
    const Triangle reversed = kerb(wound.a, wound.c, wound.b);
    for (const Triangle& t : {wound, reversed}) {
        for (const BorderPlace& p : border_places()) {
            for (const double d : {0.0, 0.15, 0.2099, 0.2101, 0.25, 3.0}) {
                const Vec3 foot = p.at + p.out * Fixed(d);
                const bool sure = CollisionWorld::segment_surely_beyond(t, foot + v(0, -0.5, 0),
                                                                        foot + v(0, 0.5, 0), distance);
                if (d <= 0.21) {
                    EXPECT_FALSE(sure) << p.where << " at " << d;
                } else if (d >= 0.25) {
                    EXPECT_TRUE(sure) << p.where << " at " << d;
                }
            }
        }
        // Through the face, and lying on it.
        EXPECT_FALSE(CollisionWorld::segment_surely_beyond(t, v(0.2, -1, 0.2), v(0.2, 1, 0.2), distance));
        EXPECT_FALSE(CollisionWorld::segment_surely_beyond(t, v(0.1, 0, 0.1), v(0.3, 0, 0.3), distance));
        // Above the face, beyond and within the distance.
        EXPECT_TRUE(CollisionWorld::segment_surely_beyond(t, v(0.2, 0.5, 0.2), v(0.3, 0.6, 0.3), distance));
        EXPECT_FALSE(CollisionWorld::segment_surely_beyond(t, v(0.2, 0.2, 0.2), v(0.3, 0.6, 0.3), distance));
        const Fixed nan = Fixed(std::nan(""));
        EXPECT_FALSE(CollisionWorld::segment_surely_beyond(t, Vec3{nan, nan, nan}, v(5, 5, 5), distance));
    }
}

TEST(CapsuleContacts, LyingOnAFloorTouchesUnderItsLowerEnd) {
    const struct {
        const char* what;
        Vec3 a, b;
        Vec3 point;
        double depth;
    } cases[] = {
        {"a lower", v(-3, 0.1, 2), v(-2, 0.15, 2), v(-3, 0, 2), 0.1},
        {"b lower", v(-3, 0.15, 2), v(-2, 0.1, 2), v(-2, 0, 2), 0.1},
        {"a degenerate capsule is a sphere", v(-3, 0.05, 2), v(-3, 0.05, 2), v(-3, 0, 2), 0.15},
    };
    for (const auto& c : cases) {
        const auto out = capsule({floor_square[0]}, c.a, c.b, 0.2);
        ASSERT_EQ(out.size(), 1u) << c.what;
        expect_near(out[0].point, c.point, c.what);
        EXPECT_EQ(out[0].normal, v(0, 1, 0)) << c.what;
        EXPECT_EQ(out[0].face_normal, v(0, 1, 0)) << c.what;
        EXPECT_EQ(out[0].surface, SurfaceKind::Kerb) << c.what;
        EXPECT_NEAR(out[0].depth.to_f64(), c.depth, 1e-12) << c.what;
    }
    EXPECT_TRUE(capsule({floor_square[0]}, v(-3, 0.25, 2), v(-2, 0.25, 2), 0.2).empty());
}

TEST(CapsuleContacts, ABorderContactInANeighboursFacePlaneIsDropped) {
    // Low over triangle 0, rising over the diagonal into triangle 1: in
    // triangle 1 the nearest point is on the shared edge.
    const Vec3 a = v(-1, 0.05, 0), b = v(1, 0.25, 0);
    const auto alone = capsule({floor_square[1]}, a, b, 0.2);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].point.y, Fixed(0.0));
    EXPECT_NEAR(alone[0].point.x.to_f64(), alone[0].point.z.to_f64(), 1e-12) << "on the shared edge";
    const auto both = capsule(floor_square, a, b, 0.2);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].triangle, 0u);
    expect_near(both[0].point, v(-1, 0, 0), "under the lower end");
}

TEST(CapsuleContacts, ASegmentThroughAFacePushesTowardsTheNearestEdge) {
    const auto out = capsule(small, v(0.2, 0.5, 0.3), v(0.2, -0.5, 0.3), 0.05);
    ASSERT_EQ(out.size(), 1u);
    expect_near(out[0].point, v(0, 0, 0.3), "on the nearest edge");
    EXPECT_EQ(out[0].normal, v(-1, 0, 0));
    EXPECT_NEAR(out[0].depth.to_f64(), 0.25, 1e-12);
}

TEST(CapsuleContacts, ASegmentAlongAnEdgeTakesTheEdgePointNearestItsStart) {
    // Parallel to the edge x = 0, 10 cm out: the edge pair's denominator is
    // zero, so the segment's start is paired with its nearest edge point.
    const auto out = capsule(small, v(-0.1, 0, 0.2), v(-0.1, 0, 0.6), 0.15);
    ASSERT_EQ(out.size(), 1u);
    expect_near(out[0].point, v(0, 0, 0.2), "edge point");
    EXPECT_EQ(out[0].normal, v(-1, 0, 0));
    EXPECT_NEAR(out[0].depth.to_f64(), 0.05, 1e-12);
}

TEST(CapsuleContacts, ContactsComeSortedByTriangleAndNeverMerge) {
    // Three floors in a staircase, given in reverse: each touched once.
    const std::vector<Triangle> steps{
        kerb(v(0, 0.02, 0), v(0, 0.02, 1), v(1, 0.02, 0)),
        kerb(v(0, 0.01, 0), v(0, 0.01, 1), v(1, 0.01, 0)),
        kerb(v(0, 0, 0), v(0, 0, 1), v(1, 0, 0)),
    };
    std::vector<Contact> out;
    const std::vector<std::uint32_t> reversed{2, 1, 0};
    CollisionWorld::capsule_contacts_among(steps, reversed, v(0.2, 0.1, 0.2), v(0.4, 0.1, 0.2), Fixed(0.1),
                                           Fixed(0.01), out);
    ASSERT_EQ(out.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].triangle, i);
        EXPECT_NEAR(out[i].depth.to_f64(), 0.1 - (0.1 - 0.01 * (2 - i)), 1e-12);
    }

    const common::PanicCatcher catcher;
    const std::vector<std::uint32_t> beyond{3};
    EXPECT_THROW(CollisionWorld::capsule_contacts_among(steps, beyond, v(0, 0, 0), v(1, 0, 0), Fixed(0.1),
                                                        Fixed(0.01), out),
                 common::PanicCaught);
}

}  // namespace
}  // namespace game::sim::collision
