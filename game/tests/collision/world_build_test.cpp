#include "game/sim/collision/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/polygon.hpp"
#include "game/sim/collision/subdivision.hpp"
#include "game/tests/support/numbers.hpp"
#include "game/tests/collision/samples.hpp"

namespace game::sim::collision {
namespace {

using track::SurfacedTriangle;

using game::tests::v;

SurfacedTriangle tri(Vec3 a, Vec3 b, Vec3 c, SurfaceKind s = SurfaceKind::Asphalt) {
    return {a, b, c, s};
}

using testing::record;

bool same(const SurfacedTriangle& l, const SurfacedTriangle& r) {
    return l.a == r.a && l.b == r.b && l.c == r.c && l.surface == r.surface;
}

BuiltWorld built(std::vector<SurfacedTriangle> triangles) {
    auto world = CollisionWorld::build(std::move(triangles));
    if (!world) ADD_FAILURE() << world.error().message;
    return std::move(*world);
}

// A map's triangles can leave nothing to collide with: that is refused, never a stop.
std::string refusal_of(std::vector<SurfacedTriangle> triangles) {
    const common::PanicCatcher catcher;
    try {
        const auto world = CollisionWorld::build(std::move(triangles));
        return world ? "built" : world.error().message;
    } catch (const common::PanicCaught& e) {
        return std::string("panic: ") + e.what();
    }
}

Fixed area(const Triangle& t) {
    return area_and_width(Polygon{t.a, t.b, t.c}).area;
}

TEST(Subdivision, CutsTheLongestEdgeUntilNoneIsLongerThan24) {
    const Vec3 a = v(0, 0, 0), b = v(25, 0, 0), c = v(24, 0, 7);  // |ab| = |bc|... see each case
    const struct {
        const char* what;
        SurfacedTriangle in;
        std::vector<SurfacedTriangle> out;
    } cases[] = {
        {"an edge of exactly 24 stays",
         tri(v(0, 0, 0), v(24, 0, 0), v(12, 0, 5)),
         {tri(v(0, 0, 0), v(24, 0, 0), v(12, 0, 5))}},
        {"slightly longer is cut at its midpoint, the second half first",
         tri(v(0, 0, 0), v(24.000002, 0, 0), v(12, 0, 5)),
         {tri(v(12.000001, 0, 0), v(24.000002, 0, 0), v(12, 0, 5)),
          tri(v(0, 0, 0), v(12.000001, 0, 0), v(12, 0, 5))}},
        // |ab| = |bc| = 25 > |ca|: ab is cut; its second half (m, b, c)
        // still has bc of 25, which is cut before the first half comes out.
        {"equal ab and bc cut ab",
         tri(b, a, c),
         {tri(v(12.5, 0, 0), v(12, 0, 3.5), c), tri(v(12.5, 0, 0), a, v(12, 0, 3.5)),
          tri(b, v(12.5, 0, 0), c)}},
        // |bc| = |ca| = 25 > |ab|: bc is cut; the second half (a, m, c) is
        // cut again on ca.
        {"equal bc and ca cut bc",
         tri(c, b, a),
         {tri(v(12, 0, 3.5), v(12.5, 0, 0), a), tri(c, v(12.5, 0, 0), v(12, 0, 3.5)),
          tri(c, b, v(12.5, 0, 0))}},
    };
    for (const auto& test : cases) {
        const auto out = subdivided({test.in}, max_world_triangles);
        ASSERT_TRUE(out.has_value()) << test.what;
        ASSERT_EQ(out->size(), test.out.size()) << test.what;
        for (std::size_t i = 0; i < out->size(); ++i)
            EXPECT_TRUE(same((*out)[i], test.out[i])) << test.what << " #" << i;
    }
}

TEST(Subdivision, TakesTheLastTriangleFirstAndLeavesOutTrianglesOfNoSurface) {
    const SurfacedTriangle first = tri(v(0, 0, 0), v(1, 0, 0), v(0, 0, 1));
    const SurfacedTriangle none = tri(v(0, 1, 0), v(1, 1, 0), v(0, 1, 1), SurfaceKind::None);
    const SurfacedTriangle last = tri(v(0, 2, 0), v(1, 2, 0), v(0, 2, 1), SurfaceKind::Mud);
    const auto out = subdivided({first, none, last}, max_world_triangles);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 2u);
    EXPECT_TRUE(same((*out)[0], last));
    EXPECT_TRUE(same((*out)[1], first));
}

TEST(Subdivision, GivesUpAsSoonAsTheLimitIsReached) {
    // A map in millimetres: one triangle a kilometre on a side would be cut
    // into billions. Its edges alone refuse it, before anything is cut.
    const auto huge = subdivided({tri(v(0, 0, 0), v(1e6, 0, 0), v(0, 0, 1e6))}, 1000);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message,
              "a collision world holds fewer than 1000 triangles, and cutting this one's long triangles to "
              "edges of at most 24 m would make at least that many");
    // The fewest pieces are a bound from below: a right triangle with legs
    // of 48 m gives at least 4 by its area and is cut into 8, so a limit of
    // 6 lets the cutting start and its count stops it.
    const SurfacedTriangle legs_48 = tri(v(0, 0, 0), v(48, 0, 0), v(0, 0, 48));
    EXPECT_EQ(fewest_pieces(legs_48), 4.0);
    EXPECT_EQ(subdivided({legs_48}, 1000)->size(), 8u);
    const auto counted = subdivided({legs_48}, 6);
    ASSERT_FALSE(counted.has_value());
    EXPECT_EQ(counted.error().message,
              "a collision world holds fewer than 6 triangles, and cutting its long triangles to edges of at "
              "most 24 m reached that many");

    // So far out that a double holds no point between the ends of a 32 m
    // edge, halving it would go on forever.
    const double far = 144115188075855872.0;  // 2^57: doubles 32 apart
    const auto stuck = subdivided({tri(v(far, 0, 0), v(far + 32, 0, 0), v(far, 0, 1))}, 1000);
    ASSERT_FALSE(stuck.has_value());
    EXPECT_TRUE(
        stuck.error().message.starts_with("a triangle lies too far out to be cut: the midpoint of its edge"))
        << stuck.error().message;

    const std::vector<SurfacedTriangle> three(3, tri(v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)));
    EXPECT_FALSE(subdivided(three, 3).has_value());
    EXPECT_TRUE(subdivided(three, 4).has_value());
}

TEST(WorldBuild, DropsAndCountsTrianglesWithoutATrustworthyNormal) {
    const double e = 0.015625;  // 2^-6: the cross product is 2^-12 long
    const auto world = built({
        tri(v(0, 0, 0), v(e, 0, 0), v(0, 0, e)),
        tri(v(5, 0, 0), v(5 + e, 0, 0), v(5, 0, e * 1.001)),
        tri(v(9, 0, 0), v(9, 0, 1), v(10, 0, 0)),
    });
    EXPECT_EQ(world.dropped, 1u);
    ASSERT_EQ(world.world.triangles.size(), 2u);
    EXPECT_EQ(world.world.triangles[0].normal, v(0, 1, 0));  // the last triangle comes first
    EXPECT_EQ(world.world.triangles[1].normal, v(0, -1, 0));
}

TEST(WorldBuild, RefusesWhenNothingIsLeftToCollideWith) {
    EXPECT_EQ(refusal_of({}), "collision world has no valid triangles");
    EXPECT_EQ(refusal_of({tri(v(0, 0, 0), v(1, 0, 0), v(2, 0, 0))}),
              "collision world has no valid triangles");
    EXPECT_EQ(refusal_of({tri(v(0, 0, 0), v(1, 0, 0), v(0, 0, 1), SurfaceKind::None)}),
              "collision world has no valid triangles");
    // Two identical faces back to back are each inside the other.
    EXPECT_EQ(refusal_of({tri(v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)), tri(v(0, 0, 0), v(0, 0, 1), v(1, 0, 0))}),
              "collision world has nothing but faces inside it");
}

// Triangles spread along x, one metre apart.
std::vector<Triangle> row(int n) {
    std::vector<Triangle> out;
    for (int i = 0; i < n; ++i) out.push_back(record(v(i, 0, 0), v(i, 0, 0.5), v(i + 0.5, 0, 0)));
    return out;
}

TEST(Hierarchy, SplitsAtTheMedianCentroidWithTheIndexBreakingTies) {
    const CollisionWorld four = CollisionWorld::hierarchy(row(4));
    ASSERT_EQ(four.nodes.size(), 1u);
    EXPECT_EQ(four.nodes[0].count, 4u);
    EXPECT_EQ(four.order, (std::vector<std::uint32_t>{0, 1, 2, 3}));

    // Given in reverse, the five come out sorted by x in two leaves.
    std::vector<Triangle> reversed = row(5);
    std::reverse(reversed.begin(), reversed.end());
    const CollisionWorld five = CollisionWorld::hierarchy(reversed);
    ASSERT_EQ(five.nodes.size(), 3u);
    EXPECT_EQ(five.nodes[0].count, 0u);
    EXPECT_EQ(five.nodes[0].first, 2u);
    EXPECT_EQ(five.nodes[1].first, 0u);
    EXPECT_EQ(five.nodes[1].count, 2u);
    EXPECT_EQ(five.nodes[2].first, 2u);
    EXPECT_EQ(five.nodes[2].count, 3u);
    EXPECT_EQ(five.order, (std::vector<std::uint32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(five.bounds.min, v(0, 0, 0));
    EXPECT_EQ(five.bounds.max, v(4.5, 0, 0.5));

    // The same triangle five times: one centroid, split by index alone.
    const std::vector<Triangle> stacked(5, row(1)[0]);
    const CollisionWorld same_place = CollisionWorld::hierarchy(stacked);
    EXPECT_EQ(same_place.order, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(same_place.nodes[1].count, 2u);
}

TEST(Hierarchy, EveryTriangleSitsInExactlyOneLeafWithinItsNodesBoxes) {
    std::vector<Triangle> triangles;
    for (int i = 0; i < 300; ++i) {
        const double x = (i * 37) % 101, z = (i * 53) % 89, y = (i * 11) % 7;
        triangles.push_back(record(v(x, y, z), v(x, y + 0.5, z + 1), v(x + 1, y, z)));
    }
    const CollisionWorld world = CollisionWorld::hierarchy(triangles);
    EXPECT_LE(world.nodes.size(), 2 * triangles.size() - 1);
    std::vector<int> seen(triangles.size(), 0);
    // Walk down, checking every triangle lies in each box above it.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> stack{{0, {}}};
    while (!stack.empty()) {
        auto [index, above] = stack.back();
        stack.pop_back();
        above.push_back(index);
        const BvhNode& node = world.nodes[index];
        if (!node.is_leaf()) {
            stack.push_back({node.first, above});
            stack.push_back({index + 1, above});
            continue;
        }
        EXPECT_LE(node.count, leaf_capacity);
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const std::uint32_t t = world.order[k];
            ++seen[t];
            const Box box = Box::around(triangles[t].a, triangles[t].b, triangles[t].c);
            for (const std::uint32_t n : above) {
                EXPECT_TRUE((Box{world.nodes[n].min, world.nodes[n].max}.overlaps(box))) << "triangle " << t;
                EXPECT_LE(world.nodes[n].min.y, box.min.y);
                EXPECT_GE(world.nodes[n].max.y, box.max.y);
            }
        }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
}

// A floor of two triangles, 8 m square around the origin at y = 0.
std::vector<SurfacedTriangle> floor8() {
    return {tri(v(-4, 0, -4), v(-4, 0, 4), v(4, 0, 4)), tri(v(-4, 0, -4), v(4, 0, 4), v(4, 0, -4))};
}

std::vector<Triangle> with_normal_y(const CollisionWorld& world, double sign) {
    std::vector<Triangle> out;
    for (const Triangle& t : world.triangles) {
        if ((sign > 0 && t.normal.y > Fixed(0.5)) || (sign < 0 && t.normal.y < Fixed(-0.5))) out.push_back(t);
    }
    return out;
}

TEST(InsideParts, RemovesWhatLiesAgainstAnOppositeFace) {
    // Back to back with a copy of one floor triangle: both go.
    {
        std::vector<SurfacedTriangle> in = floor8();
        in.push_back(tri(in[0].a, in[0].c, in[0].b));
        const auto world = built(in);
        ASSERT_EQ(world.world.triangles.size(), 1u);
        EXPECT_EQ(world.world.triangles[0].a, v(-4, 0, -4));
        EXPECT_EQ(world.world.triangles[0].c, v(4, 0, -4));
    }
    // A floor half covered by a face looking down stays whole; the covering
    // face, lying all over the floor, goes.
    {
        std::vector<SurfacedTriangle> in = floor8();
        in.push_back(tri(v(-4, 0, -4), v(0, 0, -4), v(0, 0, 4)));  // faces down
        const auto world = built(in);
        EXPECT_EQ(world.world.triangles.size(), 2u);
        EXPECT_TRUE(with_normal_y(world.world, -1).empty());
    }
    // The same, 6 mm apart: not pressed together, nothing changes.
    {
        std::vector<SurfacedTriangle> in = floor8();
        in.push_back(tri(v(-4, 0.006, -4), v(0, 0.006, -4), v(0, 0.006, 4)));
        EXPECT_EQ(built(in).world.triangles.size(), 3u);
    }
}

TEST(InsideParts, AWallHalfCoveredKeepsOnlyItsFreeHalf) {
    // A wall in the plane z = 0 facing +z, 4 m wide and 4 m high, as one
    // triangle pair; a second wall facing −z covers its left half.
    const std::vector<SurfacedTriangle> in{
        tri(v(0, 0, 0), v(4, 0, 0), v(4, 4, 0), SurfaceKind::Wall),
        tri(v(0, 0, 0), v(4, 4, 0), v(0, 4, 0), SurfaceKind::Wall),
        tri(v(0, 0, 0), v(0, 4, 0), v(2, 4, 0), SurfaceKind::Metal),
        tri(v(0, 0, 0), v(2, 4, 0), v(2, 0, 0), SurfaceKind::Metal),
    };
    const auto world = built(in);
    Fixed wall_area(0.0);
    for (const Triangle& t : world.world.triangles) {
        EXPECT_EQ(t.surface, SurfaceKind::Wall) << "the covering wall lies all over the first one";
        EXPECT_GE(t.a.x.min(t.b.x).min(t.c.x), Fixed(2.0) - Fixed(1e-12));
        wall_area = wall_area + area(t);
    }
    EXPECT_NEAR(wall_area.to_f64(), 8.0, 1e-9);
}

// What the pass gives for one triangle when it searches the triangle's whole
// neighbourhood for faces against it, in the tree's order.
Covering searched_verdict(const CollisionWorld& world, std::uint32_t i) {
    const Triangle& t = world.triangles[i];
    const Vec3 widen{Fixed(0.005), Fixed(0.005), Fixed(0.005)};
    Box box = Box::around(t.a, t.b, t.c);
    box.min = box.min + (-widen);
    box.max = box.max + widen;
    std::vector<std::uint32_t> near;
    world.triangles_overlapping(box, near);
    std::vector<Triangle> against;
    for (const std::uint32_t j : near) {
        if (j != i && world.triangles[j].normal.dot(t.normal) < Fixed(-0.99))
            against.push_back(world.triangles[j]);
    }
    return against.empty() ? Covering::keep() : covering(t, against);
}

TEST(InsideParts, FindsFacesAgainstEachOtherWhicheverWayTheyPoint) {
    // Small faces pointing every way (spread over the sphere, and along and
    // between the axes), each with a copy turned round and tilted by up to
    // 0.14 rad, still within the 0.99 of facing against it; then a floor
    // with nothing against it. Every verdict is what a search of the whole
    // neighbourhood gives.
    std::vector<Vec3> directions;
    for (int i = 0; i < 300; ++i) {
        const double y = 1 - (i + 0.5) / 150.0;
        const double r = std::sqrt(1 - y * y), a = i * 2.399963229728653;
        directions.push_back(v(r * std::cos(a), y, r * std::sin(a)));
    }
    for (const double x : {-1.0, -0.75, -0.25, 0.0, 0.25, 0.75, 1.0}) {
        for (const double y : {-1.0, -0.25, 0.0, 0.25, 1.0}) {
            if (x != 0.0 || y != 0.0) directions.push_back(v(x, y, 0.5 * x).normalized());
        }
    }
    std::vector<Triangle> records;
    for (std::size_t i = 0; i < directions.size(); ++i) {
        const Vec3 n = directions[i];
        const Vec3 side = n.y.abs() < Fixed(0.9) ? v(0, 1, 0) : v(1, 0, 0);
        const Vec3 u = side.cross(n).normalized() * Fixed(0.02);
        const Vec3 w = n.cross(u);
        const Vec3 c = v(static_cast<double>(i), 0, 0);
        const Vec3 lift = n * Fixed(0.02 * std::tan(0.035 * static_cast<double>(i % 5)));
        records.push_back(record(c, c + u, c + w));
        records.push_back(record(c, c + w + lift, c + u));
    }
    records.push_back(record(v(0, -5, 0), v(0, -5, 4), v(4, -5, 0)));
    const CollisionWorld world = CollisionWorld::hierarchy(records);
    const std::vector<Covering> verdicts = inside_parts(world);
    ASSERT_EQ(verdicts.size(), records.size());
    int changed = 0;
    for (std::uint32_t i = 0; i < verdicts.size(); ++i) {
        const Covering expected = searched_verdict(world, i);
        ASSERT_EQ(verdicts[i].verdict, expected.verdict) << "triangle " << i;
        ASSERT_EQ(verdicts[i].replacement.size(), expected.replacement.size()) << "triangle " << i;
        for (std::size_t k = 0; k < expected.replacement.size(); ++k) {
            EXPECT_EQ(verdicts[i].replacement[k].a, expected.replacement[k].a) << "triangle " << i;
            EXPECT_EQ(verdicts[i].replacement[k].b, expected.replacement[k].b) << "triangle " << i;
            EXPECT_EQ(verdicts[i].replacement[k].c, expected.replacement[k].c) << "triangle " << i;
        }
        changed += verdicts[i].verdict != Covering::Verdict::Keep ? 1 : 0;
    }
    // Nearly every pair pressed against itself; the floor stayed.
    EXPECT_GT(changed, static_cast<int>(directions.size()));
    EXPECT_EQ(verdicts.back().verdict, Covering::Verdict::Keep);
}

TEST(BuriedTops, CutsAWallBuriedInTheGroundToHalfAMetreBelowIt) {
    std::vector<SurfacedTriangle> buried = floor8();
    // Top 0.2 m below the ground, facing +z.
    buried.push_back(tri(v(-2, -3, 0), v(2, -3, 0), v(2, -0.2, 0), SurfaceKind::Wall));
    buried.push_back(tri(v(-2, -3, 0), v(2, -0.2, 0), v(-2, -0.2, 0), SurfaceKind::Wall));
    const auto cut = built(buried);
    Fixed top(-100.0);
    Fixed wall_area(0.0);
    for (const Triangle& t : cut.world.triangles) {
        if (t.surface != SurfaceKind::Wall) continue;
        top = top.max(t.a.y).max(t.b.y).max(t.c.y);
        wall_area = wall_area + area(t);
    }
    EXPECT_EQ(top, Fixed(-0.5));
    EXPECT_NEAR(wall_area.to_f64(), 4 * 2.5, 1e-9);

    // Standing up free through the ground, its top 2 m above: kept.
    std::vector<SurfacedTriangle> free = floor8();
    free.push_back(tri(v(-2, -3, 0), v(2, -3, 0), v(2, 2, 0), SurfaceKind::Wall));
    free.push_back(tri(v(-2, -3, 0), v(2, 2, 0), v(-2, 2, 0), SurfaceKind::Wall));
    EXPECT_EQ(built(free).world.triangles.size(), 4u);
}

TEST(EdgeFlags, AnEdgeIsFlatOnlyBesideAParallelNeighbourWithTheSameCorners) {
    const Vec3 a = v(0, 0, 0), b = v(0, 0, 1), c = v(1, 0, 1), d = v(1, 0, 0);
    const struct {
        const char* what;
        std::vector<Triangle> triangles;
        std::array<bool, 3> first, second;
    } cases[] = {
        {"coplanar neighbours", {record(a, b, c), record(a, c, d)}, {true, true, false}, {false, true, true}},
        {"a neighbour facing the other way",
         {record(a, b, c), record(a, d, c)},
         {true, true, false},
         {true, true, false}},
        {"a neighbour folded up",
         {record(a, b, c), record(a, c, v(0.5, 1, 0.5))},
         {true, true, true},
         {true, true, true}},
        {"a corner of −0.0 is another corner",
         {record(a, b, c), record(v(-0.0, 0, 0), c, d)},
         {true, true, true},
         {true, true, true}},
        {"no neighbour",
         {record(a, b, c), record(v(5, 0, 5), v(5, 0, 6), v(6, 0, 6))},
         {true, true, true},
         {true, true, true}},
    };
    for (auto test : cases) {
        mark_edges(test.triangles);
        EXPECT_EQ(test.triangles[0].sharp, test.first) << test.what;
        EXPECT_EQ(test.triangles[1].sharp, test.second) << test.what;
    }
}

}  // namespace
}  // namespace game::sim::collision
