#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/bodies/bat_outline.hpp"
#include "game/sim/bodies/polytope.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::bodies {
namespace {

using game::tests::f;

struct ShapeCase {
    std::string name;
    std::function<Polytope()> build;
    std::size_t verts;
    std::size_t faces;
    std::size_t corners_per_face;  // 0: mixed
    std::size_t edges;
    std::size_t dirs;
    double radius;
};

TEST(BodyShapes, CountsOfEachShape) {
    const std::vector<ShapeCase> cases{
        {"unit box", [] { return box_polytope(f(1), f(1), f(1)); }, 8, 6, 4, 12, 3, std::sqrt(3.0)},
        {"six-sided cylinder", [] { return cylinder_polytope(f(1), f(0.5), 6); }, 12, 8, 0, 18, 4, 0},
        {"sphere", [] { return sphere_polytope(f(0.7)); }, 12, 20, 3, 30, 15, 0.7},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Polytope p = c.build();
        EXPECT_EQ(p.verts.size(), c.verts);
        EXPECT_EQ(p.faces.size(), c.faces);
        EXPECT_EQ(p.edges.size(), c.edges);
        EXPECT_EQ(p.dirs.size(), c.dirs);
        if (c.corners_per_face != 0) {
            for (const Face& face : p.faces) EXPECT_EQ(face.corners.size(), c.corners_per_face);
        }
        if (c.radius != 0) {
            EXPECT_EQ(p.radius.to_f64(), c.radius);
        }
        // Every corner lies on or inside every face's plane.
        for (const Face& face : p.faces) {
            for (const Vec3& v : p.verts) EXPECT_LE(face.normal.dot(v).to_f64(), face.offset.to_f64() + 1e-5);
        }
    }
}

TEST(BodyShapes, CylinderCapsComeFirstThenTheSides) {
    const Polytope p = cylinder_polytope(f(1), f(0.5), 6);
    EXPECT_EQ(p.faces[0].corners.size(), 6u);
    EXPECT_EQ(p.faces[1].corners.size(), 6u);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(p.faces[i].corners.size(), 4u);
}

TEST(BodyShapes, BoxFacesRunCounterClockwiseAboutTheirNormal) {
    const Polytope p = box_polytope(f(1), f(2), f(3));
    // The +x face is seen in the frame t1 = y, t2 = z.
    EXPECT_EQ(p.faces[0].corners, (std::vector<std::uint16_t>{1, 3, 7, 5}));
    // Every face's corners turn about its normal the right way.
    for (const Face& face : p.faces) {
        const Vec3 a = p.verts[face.corners[0]];
        const Vec3 b = p.verts[face.corners[1]];
        const Vec3 c = p.verts[face.corners[2]];
        EXPECT_GT((b - a).cross(c - b).dot(face.normal).to_f64(), 0.0);
    }
    // The negated axes carry negative zeros.
    EXPECT_TRUE(std::signbit(p.faces[1].normal.y.to_f64()));
}

TEST(BodyShapes, StadiumBatIsCentredBetweenItsEnds) {
    const BatOutline o = bat_outline(8, f(0.5), f(0.5), f(2));
    EXPECT_NEAR(o.origin.x.to_f64(), 0.0, 1e-9);
    EXPECT_NEAR(o.origin.z.to_f64(), -1.0, 1e-9);
    EXPECT_TRUE(std::signbit(o.origin.y.to_f64()));
    // Two octagons of circumradius 0.5 joined by their hull: the octagon's
    // area plus the 2 m long band between them.
    const double octagon = 2.0 * 0.25 * std::sqrt(2.0);
    const double band = 2.0 * (2.0 * 0.5 * std::cos(M_PI / 8.0));
    EXPECT_NEAR(o.area.to_f64(), octagon + band, 1e-6);
    // Counter-clockwise in (x, z): positive signed area.
    Fixed s(0.0);
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const Vec3& a = o.points[i];
        const Vec3& b = o.points[(i + 1) % o.points.size()];
        s += a.x * b.z - a.z * b.x;
    }
    EXPECT_GT(s.to_f64(), 0.0);
    // Each long side passes through four corners in a line; only its two ends
    // stay, so the outline is an octagon's two halves: 8 points.
    EXPECT_EQ(o.points.size(), 8u);

    const Polytope p = bat_polytope(f(0.5), f(0.5), f(2), f(0.1), 8);
    EXPECT_EQ(p.verts.size(), 16u);
    EXPECT_EQ(p.faces.size(), 10u);
}

TEST(BodyShapes, ImpossiblePolytopesStopTheProgram) {
    common::PanicCatcher catcher;
    const std::vector<Vec3> square{
        {f(0), f(0), f(0)}, {f(1), f(0), f(0)}, {f(1), f(0), f(1)}, {f(0), f(0), f(1)}};
    try {
        Polytope::from_planes(square, {{f(1), f(0), f(0)}});
        FAIL() << "a face of two corners was accepted";
    } catch (const common::PanicCaught& e) {
        EXPECT_STREQ(e.what(),
                     "a face along Vec3 { x: 1.000000, y: 0.000000, z: 0.000000 } has 2 corners, not a face");
    }

    // Only the first three corners lie on the one plane given.
    std::vector<Vec3> many(65535, Vec3{f(0), f(-1), f(0)});
    many[0] = {f(0), f(0), f(0)};
    many[1] = {f(1), f(0), f(0)};
    many[2] = {f(0), f(0), f(1)};
    EXPECT_NO_THROW(Polytope::from_planes(many, {{f(0), f(1), f(0)}}));
    many.push_back({});
    try {
        Polytope::from_planes(many, {});
        FAIL() << "65536 corners were accepted";
    } catch (const common::PanicCaught& e) {
        EXPECT_STREQ(e.what(), "a polytope has at most 65535 corners");
    }
}

}  // namespace
}  // namespace game::sim::bodies
