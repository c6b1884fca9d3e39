#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/sim/bodies/narrow/manifold.hpp"
#include "game/sim/bodies/narrow/placed.hpp"
#include "game/sim/bodies/narrow/sphere_contacts.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::bodies::narrow {
namespace {

using game::tests::v;

// A large floor triangle at y = 0 facing up, the origin well inside it.
collision::Triangle floor_triangle(std::array<bool, 3> sharp = {true, true, true}) {
    return {v(-10, 0, -10), v(-10, 0, 30), v(30, 0, -10), v(0, 1, 0), {}, sharp};
}

TEST(SphereTriangle, FaceContactsFromEitherSide) {
    struct Case {
        std::string name;
        Vec3 centre;
        double separation;
        Vec3 normal;
    };
    const std::vector<Case> cases{
        {"resting 0.01 into the face", v(0, 0.49, 0), -0.01, v(0, 1, 0)},
        {"just below the face", v(0, -0.49, 0), -0.01, v(0, -1, 0)},
        {"within the margin above", v(0, 0.51, 0), 0.01, v(0, 1, 0)},
        {"centre on the face", v(0, 0, 0), -0.5, v(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = sphere_triangle(c.centre, floor_triangle(), Fixed(0.5), Fixed(0.02));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->count, 1u);
        EXPECT_NEAR(m->points[0].separation.to_f64(), c.separation, 1e-12);
        EXPECT_EQ(m->normal, c.normal);
        // The point lies midway between the sphere's surface and the face.
        EXPECT_NEAR(m->points[0].position.y.to_f64(), c.normal.y.to_f64() * c.separation * 0.5, 1e-12);
    }
    EXPECT_FALSE(sphere_triangle(v(0, 0.53, 0), floor_triangle(), Fixed(0.5), Fixed(0.02)));
}

TEST(SphereTriangle, OnlySharpEdgesPushSideways) {
    // Beyond the edge from corner A to corner B (x = −10), slightly low.
    const Vec3 centre = v(-10.3, 0.3, 0);
    const auto smooth = sphere_triangle(centre, floor_triangle({false, true, true}), Fixed(0.5), Fixed(0.02));
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->normal, v(0, 1, 0));
    EXPECT_NEAR(smooth->points[0].separation.to_f64(), -0.2, 1e-12);

    const auto sharp = sphere_triangle(centre, floor_triangle(), Fixed(0.5), Fixed(0.02));
    ASSERT_TRUE(sharp);
    EXPECT_NEAR(sharp->normal.x.to_f64(), -0.7071067811865475, 1e-12);
    EXPECT_NEAR(sharp->normal.y.to_f64(), 0.7071067811865475, 1e-12);
    EXPECT_NEAR(sharp->points[0].separation.to_f64(), std::sqrt(0.18) - 0.5, 1e-12);
}

TEST(SpherePair, SeparationAndNormal) {
    const auto apart = sphere_pair(v(0, 1.5, 0), Fixed(0.5), v(0, 0, 0), Fixed(1.0), Fixed(0.02));
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->normal, v(0, 1, 0));
    EXPECT_EQ(apart->points[0].separation, Fixed(0.0));
    EXPECT_EQ(apart->points[0].position, v(0, 1, 0));

    const auto same = sphere_pair(v(1, 1, 1), Fixed(0.5), v(1, 1, 1), Fixed(0.5), Fixed(0.02));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->normal, v(1, 0, 0));
    EXPECT_EQ(same->points[0].separation, Fixed(-1.0));

    EXPECT_FALSE(sphere_pair(v(0, 1.53, 0), Fixed(0.5), v(0, 0, 0), Fixed(1.0), Fixed(0.02)));
}

TEST(SpherePolytope, FacesEdgesAndInside) {
    const Polytope box = box_polytope(Fixed(1), Fixed(1), Fixed(1));
    Placed placed;
    placed.place(box, v(0, 0, 0), Quat::identity());
    struct Case {
        std::string name;
        Vec3 centre;
        double separation;
        Vec3 normal;
    };
    const double s = 0.7071067811865475;
    const std::vector<Case> cases{
        {"over the top face", v(0.2, 1.4, 0.3), -0.1, v(0, 1, 0)},
        {"beside an edge", v(1.3, 1.3, 0), std::sqrt(0.18) - 0.5, v(s, s, 0)},
        {"centre inside, nearest the +x face", v(0.8, 0, 0), -0.7, v(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = sphere_polytope(c.centre, box, placed, Fixed(0.5), Fixed(0.02));
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->points[0].separation.to_f64(), c.separation, 1e-12);
        EXPECT_NEAR(m->normal.x.to_f64(), c.normal.x.to_f64(), 1e-12);
        EXPECT_NEAR(m->normal.y.to_f64(), c.normal.y.to_f64(), 1e-12);
        EXPECT_NEAR(m->normal.z.to_f64(), c.normal.z.to_f64(), 1e-12);
    }
    EXPECT_FALSE(sphere_polytope(v(0, 1.53, 0), box, placed, Fixed(0.5), Fixed(0.02)));
}

TEST(Placed, TurnsCornersPlanesAndDirections) {
    const Polytope box = box_polytope(Fixed(1), Fixed(2), Fixed(3));
    Placed placed;
    // A quarter turn about y: body x becomes world −z.
    const Quat q{Fixed(0), Fixed(0.7071067811865476), Fixed(0), Fixed(0.7071067811865476)};
    placed.place(box, v(5, 0, 0), q);
    ASSERT_EQ(placed.verts.size(), 8u);
    for (std::size_t i = 0; i < box.faces.size(); ++i) {
        // Every posed corner of a face lies on its posed plane.
        for (const std::uint16_t c : box.faces[i].corners) {
            EXPECT_NEAR(placed.normals[i].dot(placed.verts[c]).to_f64(), placed.offsets[i].to_f64(), 1e-12);
        }
    }
    EXPECT_NEAR(placed.normals[0].z.to_f64(), -1.0, 1e-12);  // the +x face now faces −z
    EXPECT_EQ(placed.centre, v(5, 0, 0));
}

TEST(ClipPolygon, KeepsTheInsideAndCrossings) {
    const std::vector<Vec3> square{v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0)};
    std::vector<Vec3> out;
    // The plane y = 0 runs through p0 and p1; p2 and p3 lie outside.
    clip_polygon(square, v(0, 1, 0), Fixed(0), out);
    EXPECT_EQ(out, (std::vector<Vec3>{v(0, 0, 0), v(1, 0, 0), v(1, 0, 0), v(0, 0, 0)}));

    clip_polygon(square, v(1, 0, 0), Fixed(0.5), out);
    EXPECT_EQ(out, (std::vector<Vec3>{v(0, 0, 0), v(0.5, 0, 0), v(0.5, 1, 0), v(0, 1, 0)}));

    clip_polygon({}, v(1, 0, 0), Fixed(0.5), out);
    EXPECT_TRUE(out.empty());
}

TEST(Reduce, KeepsFourSpreadPoints) {
    const Vec3 up = v(0, 0, 1);
    const auto at = [](Vec3 p) { return ManifoldPoint{p, Fixed(-0.01)}; };
    const std::vector<ManifoldPoint> four{at(v(0, 0, 0)), at(v(3, 0, 0)), at(v(1, 1, 0)), at(v(2, 2, 0))};
    const Manifold kept = reduce(four, up);
    ASSERT_EQ(kept.count, 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(kept.points[i], four[i]);

    const std::vector<ManifoldPoint> five{at(v(-1, -1, 0)), at(v(1, -1, 0)), at(v(1, 1, 0)), at(v(-1, 1, 0)),
                                          at(v(0, 0, 0))};
    const Manifold cut = reduce(five, up);
    ASSERT_EQ(cut.count, 4u);
    EXPECT_EQ(cut.points[0].position, v(-1, -1, 0));
    EXPECT_EQ(cut.points[1].position, v(1, 1, 0));
    EXPECT_EQ(cut.points[2].position, v(-1, 1, 0));
    EXPECT_EQ(cut.points[3].position, v(1, -1, 0));
    EXPECT_EQ(cut.normal, up);

    // A line of points keeps only its deepest point and the one farthest
    // from it.
    std::vector<ManifoldPoint> line;
    for (int i = 0; i < 6; ++i) line.push_back({v(i, 0, 0), Fixed(i == 2 ? -0.02 : -0.01)});
    const Manifold ends = reduce(line, up);
    ASSERT_EQ(ends.count, 2u);
    EXPECT_EQ(ends.points[0].position, v(2, 0, 0));
    EXPECT_EQ(ends.points[1].position, v(5, 0, 0));
}

TEST(ClosestOnSegments, CrossingParallelAndPoints) {
    struct Case {
        std::string name;
        Vec3 p1, q1, p2, q2, c1, c2;
    };
    const std::vector<Case> cases{
        {"crossing", v(-1, 0, 0), v(1, 0, 0), v(0, 1, -1), v(0, 1, 1), v(0, 0, 0), v(0, 1, 0)},
        {"past an end", v(0, 0, 0), v(1, 0, 0), v(3, 1, -1), v(3, 1, 1), v(1, 0, 0), v(3, 1, 0)},
        {"parallel", v(0, 0, 0), v(2, 0, 0), v(1, 1, 0), v(3, 1, 0), v(1, 0, 0), v(1, 1, 0)},
        {"two points", v(0, 0, 0), v(0, 0, 0), v(0, 2, 0), v(0, 2, 0), v(0, 0, 0), v(0, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [c1, c2] = closest_on_segments(c.p1, c.q1, c.p2, c.q2);
        EXPECT_EQ(c1, c.c1);
        EXPECT_EQ(c2, c.c2);
    }
}

TEST(Flat, TurnsTowardsTheBodyAndAdmitsOnlyAcrossSharpEdges) {
    const Flat above = Flat::make(floor_triangle(), v(0, 1, 0));
    EXPECT_EQ(above.normal, v(0, 1, 0));
    EXPECT_EQ(above.order, (std::array<std::uint16_t, 3>{0, 1, 2}));
    const Flat below = Flat::make(floor_triangle(), v(0, -1, 0));
    EXPECT_EQ(below.normal, v(0, -1, 0));
    EXPECT_EQ(below.order, (std::array<std::uint16_t, 3>{0, 2, 1}));
    EXPECT_EQ(below.face_normal, v(0, 1, 0));

    // Edge 0 (A to B, along +z at x = −10) is smooth; the others sharp.
    const Flat flat = Flat::make(floor_triangle({false, true, true}), v(0, 1, 0));
    EXPECT_EQ(flat.dir_count, 2u);
    EXPECT_TRUE(flat.admits(v(0, -1, 0)));
    EXPECT_TRUE(flat.admits(v(0, 1, 0)));
    // Out across the smooth edge from corner A alone: refused.
    EXPECT_FALSE(flat.admits(v(-0.6, 0, -0.8)));
    // The same direction when both edges at A are sharp: allowed.
    EXPECT_TRUE(Flat::make(floor_triangle(), v(0, 1, 0)).admits(v(-0.6, 0, -0.8)));
    // Two support corners name their edge's flag.
    EXPECT_FALSE(flat.admits(v(-1, 0, 0)));
    EXPECT_TRUE(flat.admits(v(0, 0, -1)));
}

}  // namespace
}  // namespace game::sim::bodies::narrow
