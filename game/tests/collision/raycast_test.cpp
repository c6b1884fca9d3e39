#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/collision/terrain.hpp"
#include "game/tests/support/numbers.hpp"
#include "game/tests/collision/samples.hpp"

namespace game::sim::collision {
namespace {

using game::tests::v;

using testing::record;

// Two triangles making the square [-1, 1]² at y = 0, facing up, split along
// the diagonal from (-1, -1) to (1, 1); and a wall at x = 5.
CollisionWorld square_and_wall() {
    return CollisionWorld::hierarchy({
        record(v(-1, 0, -1), v(-1, 0, 1), v(1, 0, 1)),
        record(v(-1, 0, -1), v(1, 0, 1), v(1, 0, -1), SurfaceKind::Ice),
        record(v(5, 0, -1), v(5, 2, -1), v(5, 0, 1), SurfaceKind::Wall),
    });
}

TEST(Raycast, FindsTheNearestTriangleStrictlyWithinTheRay) {
    const CollisionWorld world = square_and_wall();
    const Vec3 down = v(0, -1, 0);
    const struct {
        const char* what;
        Vec3 origin, direction;
        double max;
        std::optional<std::uint32_t> triangle;
        double distance;
    } cases[] = {
        {"from above", v(-0.5, 1, 0.5), down, 10, 0, 1},
        {"from below, both faces are hit", v(-0.5, -1, 0.5), v(0, 1, 0), 10, 0, 1},
        {"ending exactly at the triangle", v(-0.5, 1, 0.5), down, 1, std::nullopt, 0},
        {"ending just beyond it", v(-0.5, 1, 0.5), down, 1.000001, 0, 1},
        {"starting on the triangle", v(-0.5, 0, 0.5), down, 10, std::nullopt, 0},
        {"t in multiples of a longer direction", v(0.5, 1, -0.5), v(0, -4, 0), 10, 1, 0.25},
        {"beside the square", v(1.5, 1, 0), down, 10, std::nullopt, 0},
        {"along the square's plane", v(-3, 0, 0.5), v(1, 0, 0), 5, std::nullopt, 0},
        {"parallel to x, beside the square in z", v(-3, 1, 1.5), v(1, -0.5, 0), 10, std::nullopt, 0},
        {"sideways into the wall", v(3, 0.5, 0), v(1, 0, 0), 10, 2, 2},
        {"slanting into the wall", v(3, 0.5, 0), v(1, 0.1, 0.1), 10, 2, 2},
    };
    for (const auto& c : cases) {
        const auto hit = world.raycast(c.origin, c.direction, Fixed(c.max));
        ASSERT_EQ(hit.has_value(), c.triangle.has_value()) << c.what;
        if (!hit) continue;
        EXPECT_EQ(hit->triangle, *c.triangle) << c.what;
        EXPECT_EQ(hit->surface, world.triangles[*c.triangle].surface) << c.what;
        EXPECT_EQ(hit->normal, world.triangles[*c.triangle].normal) << c.what;
        EXPECT_NEAR(hit->distance.to_f64(), c.distance, 1e-12) << c.what;
        const Vec3 point = c.direction * hit->distance + c.origin;
        EXPECT_EQ(hit->point, point) << c.what;
    }
}

TEST(Raycast, ARayThroughASharedEdgeHitsOneOfItsTriangles) {
    const CollisionWorld world = square_and_wall();
    for (const double x : {-0.5, 0.0, 0.25, 0.75}) {
        const auto hit = world.raycast(v(x, 1, x), v(0, -1, 0), Fixed(10));
        ASSERT_TRUE(hit.has_value()) << x;
        EXPECT_LE(hit->triangle, 1u);
    }
}

TEST(Raycast, AmongEquallyNearTrianglesTheFirstReachedWins) {
    // Six copies of one triangle in two leaves; copies differ only in
    // surface. The left leaf is reached first, and inside it the first entry.
    std::vector<Triangle> copies;
    for (const SurfaceKind s : {SurfaceKind::Ice, SurfaceKind::Mud, SurfaceKind::Sand, SurfaceKind::Snow,
                                SurfaceKind::Grass, SurfaceKind::Dirt}) {
        copies.push_back(record(v(-1, 0, -1), v(-1, 0, 1), v(1, 0, 1), s));
    }
    const CollisionWorld world = CollisionWorld::hierarchy(copies);
    ASSERT_EQ(world.nodes.size(), 3u);
    for (const double y : {1.0, -1.0}) {
        const auto hit = world.raycast(v(-0.5, y, 0.5), v(0, -y, 0), Fixed(10));
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->triangle, 0u);
        EXPECT_EQ(hit->surface, SurfaceKind::Ice);
    }
}

// The cast as a plain walk of the world's nodes: pop a node, test it against
// the nearest hit so far, test a leaf's triangles in order, push the right
// child and then the left.
std::optional<RayHit> plain_walk(const CollisionWorld& w, Vec3 o, Vec3 d, Fixed max) {
    Fixed best = max;
    std::optional<RayHit> hit;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const BvhNode& n = w.nodes[stack.back()];
        const std::uint32_t index = stack.back();
        stack.pop_back();
        Fixed tmin(0.0), tmax = best;
        bool met = true;
        for (const auto& [oo, dd, lo, hi] :
             {std::tuple{o.x, d.x, n.min.x, n.max.x}, std::tuple{o.y, d.y, n.min.y, n.max.y},
              std::tuple{o.z, d.z, n.min.z, n.max.z}}) {
            if (!met) break;
            if (dd.abs() < Fixed(9.5367431640625e-7)) {
                met = !(oo < lo || hi < oo);
                continue;
            }
            const Fixed inv = Fixed(1.0) / dd;
            const Fixed t1 = (lo - oo) * inv, t2 = (hi - oo) * inv;
            tmin = tmin.max(t1.min(t2));
            tmax = tmax.min(t1.max(t2));
            met = !(tmin > tmax);
        }
        if (!met) continue;
        if (!n.is_leaf()) {
            stack.push_back(n.first);
            stack.push_back(index + 1);
            continue;
        }
        for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
            const Triangle& t = w.triangles[w.order[k]];
            const Vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = d.cross(e2);
            const Fixed det = e1.dot(p);
            if (det.abs() < Fixed(9.5367431640625e-7)) continue;
            const Vec3 s = o - t.a;
            const Fixed u = s.dot(p) / det;
            if (u > Fixed(1.0001) || u < Fixed(-0.0001)) continue;
            const Vec3 q = s.cross(e1);
            const Fixed vv = d.dot(q) / det;
            if (vv < Fixed(-0.0001) || u + vv > Fixed(1.0001)) continue;
            const Fixed tt = e2.dot(q) / det;
            if (!(tt > Fixed(0.0) && tt < best)) continue;
            best = tt;
            hit = RayHit{tt, d * tt + o, t.normal, w.order[k], t.surface};
        }
    }
    return hit;
}

TEST(Raycast, AnswersAsAPlainWalkOfTheTreeDoes) {
    // A small landscape with walls; rays of every kind: down at the ground,
    // along the axes, slanting far, stopping short, starting below it.
    auto built = CollisionWorld::build(testing::terrain({.cells = 40, .walls = 12, .pressed = 12}));
    ASSERT_TRUE(built.has_value());
    const CollisionWorld& w = built->world;
    int hits = 0;
    for (int i = 0; i < 4000; ++i) {
        const auto r = [&](int salt) { return testing::lattice_value(i, salt, 3); };
        const double x = r(1) * 84, z = r(2) * 84, y = testing::ground_height(x, z) + (r(3) - 0.2) * 6;
        Vec3 d = v(r(4) - 0.5, r(5) - 0.7, r(6) - 0.5);
        switch (i % 5) {
            case 0:
                d = v(0, -1, 0);
                break;
            case 1:
                d = v(r(4) < 0.5 ? 1 : -1, 0, 0);
                break;
            case 2:
                d = v(0, r(5) - 0.6, 0.7);
                break;
            default:
                break;
        }
        const Fixed max(r(7) * (i % 2 ? 150 : 4));
        const auto plain = plain_walk(w, v(x, y, z), d, max);
        // Both lane forms of the wide walk.
        for (const bool two_lane : {false, true}) {
            force_two_lane_form(two_lane);
            const auto fast = w.raycast(v(x, y, z), d, max);
            force_two_lane_form(false);
            ASSERT_EQ(fast.has_value(), plain.has_value()) << "ray " << i << " two-lane " << two_lane;
            if (!fast) continue;
            hits += two_lane ? 0 : 1;
            EXPECT_EQ(fast->triangle, plain->triangle) << "ray " << i << " two-lane " << two_lane;
            EXPECT_EQ(fast->distance.to_bits(), plain->distance.to_bits()) << "ray " << i;
            EXPECT_EQ(fast->point, plain->point) << "ray " << i;
            // Read from the hit's leaf: the triangle's own normal and surface.
            EXPECT_EQ(fast->normal, plain->normal) << "ray " << i;
            EXPECT_EQ(fast->surface, plain->surface) << "ray " << i;
        }
    }
    EXPECT_GT(hits, 1000);
}

TEST(Raycast, RecordsOfEveryShapeOfTreeAnswerAsThePlainWalk) {
    // Scattered triangles, so many that the tree is complete (every leaf at
    // one depth) or not, of every number of levels: the records end in eight
    // leaves wherever the tree below them is complete, so that a record is
    // not spent on two or four, and rays down and across answer as the plain
    // walk does.
    for (const int count : {9, 24, 64, 129, 256, 300, 512, 1024}) {
        std::vector<Triangle> soup;
        for (int i = 0; i < count; ++i) {
            const auto r = [&](int salt) { return testing::lattice_value(i, salt, 11); };
            const double x = r(1) * 40, y = r(2) * 4, z = r(3) * 40;
            soup.push_back(record(v(x, y, z), v(x + 0.5 + r(4), y + r(5), z), v(x, y + r(6), z + 0.5 + r(7))));
        }
        const CollisionWorld world = CollisionWorld::hierarchy(soup);
        ASSERT_FALSE(world.ray.empty()) << count;
        std::vector<std::uint32_t> height(world.nodes.size(), 0);
        for (std::size_t i = world.nodes.size(); i-- > 0;) {
            const BvhNode& n = world.nodes[i];
            if (!n.is_leaf()) height[i] = std::max(height[i + 1], height[n.first]) + 1;
        }
        std::size_t leaves = 0;
        for (const BvhNode& n : world.nodes) leaves += n.is_leaf() ? 1 : 0;
        const bool complete = (leaves & (leaves - 1)) == 0 && std::size_t{1} << height[0] == leaves;
        if (complete) {
            // Eight children in every record but the root's, which holds two
            // or four when the levels are not a whole multiple of three.
            const std::size_t root = std::size_t{1} << height[0] % 3;
            const std::size_t records = root == 1 ? (leaves - 1) / 7 : 1 + (leaves - root) / 7;
            EXPECT_EQ(world.ray.nodes.size(), records) << count << " triangles, height " << height[0];
        }
        for (int i = 0; i < 300; ++i) {
            const auto r = [&](int salt) { return testing::lattice_value(i, salt, 12); };
            const Vec3 o = v(r(1) * 40, 6, r(2) * 40);
            const Vec3 d = i % 2 ? v(0, -1, 0) : v(r(3) - 0.5, -0.2, r(4) - 0.5);
            const auto plain = plain_walk(world, o, d, Fixed(60));
            const auto fast = world.raycast(o, d, Fixed(60));
            ASSERT_EQ(fast.has_value(), plain.has_value()) << count << " ray " << i;
            if (fast) {
                EXPECT_EQ(fast->triangle, plain->triangle) << count << " ray " << i;
                EXPECT_EQ(fast->distance.to_bits(), plain->distance.to_bits()) << count << " ray " << i;
            }
        }
    }
}

TEST(Raycast, ALeafIsTestedOnlyWhenItsOwnBoxIsMet) {
    // The right leaf holds A, whose edge runs along x = 0.1, and two
    // triangles far off in z; its box ends at x = 0.1 exactly, a number no
    // single-precision box can end at. A ray down just beyond that edge would
    // hit A within the edge tolerance, but the leaf's own box is missed, so
    // the walk never tests A: no hit, as the plain walk gives.
    const CollisionWorld world = CollisionWorld::hierarchy({
        record(v(0, 0, -51), v(10, 0, -50), v(0, 0, -49)),
        record(v(0, 1, -51), v(10, 1, -50), v(0, 1, -49)),
        record(v(-1, 0, 0), v(0.1, 0, 1), v(0.1, 0, -1)),
        record(v(-5, 0, 49), v(-2, 0, 50), v(-5, 0, 51)),
        record(v(-5, 1, 49), v(-2, 1, 50), v(-5, 1, 51)),
    });
    ASSERT_EQ(world.nodes.size(), 3u);
    ASSERT_EQ(world.nodes[2].max.x, Fixed(0.1));
    const double beyond = 0.1 + 0x1p-30;
    for (const bool two_lane : {false, true}) {
        force_two_lane_form(two_lane);
        const auto outside = world.raycast(v(beyond, 1, 0), v(0, -1, 0), Fixed(10));
        const auto inside = world.raycast(v(0.1, 1, 0), v(0, -1, 0), Fixed(10));
        force_two_lane_form(false);
        EXPECT_FALSE(outside.has_value()) << "two-lane " << two_lane;
        EXPECT_EQ(outside.has_value(),
                  plain_walk(world, v(beyond, 1, 0), v(0, -1, 0), Fixed(10)).has_value());
        ASSERT_TRUE(inside.has_value()) << "two-lane " << two_lane;
        EXPECT_EQ(inside->triangle, 2u);
    }
}

TEST(Raycast, HitsWithinTheEdgeToleranceAreKeptFromEitherFace) {
    // A = (0,0,0) (1,0,0) (0,0,1), so u is x and v is z on it; a wall at
    // x = -1 and a floor under it widen A's leaf past every edge tested.
    // Rays down (from the face A's normal points to) and up (from behind) at
    // points just within and just beyond the tolerance of each edge: the
    // wide walk gives what the plain walk gives, which is A within it.
    const CollisionWorld world = CollisionWorld::hierarchy({
        record(v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)),
        record(v(-1, -1, -1), v(-1, 1, -1), v(-1, -1, 2), SurfaceKind::Wall),
        record(v(-1, -5, -1), v(3, -5, -1), v(-1, -5, 3), SurfaceKind::Ice),
        record(v(0, 0, 49), v(10, 0, 50), v(0, 0, 51)),
        record(v(0, 1, 49), v(10, 1, 50), v(0, 1, 51)),
    });
    ASSERT_FALSE(world.ray.empty());
    struct Case {
        double x, z;
        bool within;
    };
    const Case cases[] = {
        {-0.00009, 0.5, true}, {-0.00011, 0.5, false},        // u = 0
        {0.5, -0.00009, true}, {0.5, -0.00011, false},        // v = 0
        {0.50004, 0.50004, true}, {0.50006, 0.50006, false},  // u + v = 1
        {-0.00001, 1.00009, true}, {-0.00001, 1.00012, false},  // a corner
        {0.3, 0.3, true},
    };
    for (const Case& c : cases) {
        for (const double y : {1.0, -1.0}) {
            const Vec3 o = v(c.x, y, c.z);
            const Vec3 d = v(0, -y, 0);
            const auto plain = plain_walk(world, o, d, Fixed(10));
            if (c.within) {
                ASSERT_TRUE(plain.has_value());
                EXPECT_EQ(plain->triangle, 0u) << c.x << " " << c.z << " " << y;
            } else {
                EXPECT_TRUE(!plain.has_value() || plain->triangle != 0u) << c.x << " " << c.z << " " << y;
            }
            for (const bool two_lane : {false, true}) {
                force_two_lane_form(two_lane);
                const auto fast = world.raycast(o, d, Fixed(10));
                force_two_lane_form(false);
                ASSERT_EQ(fast.has_value(), plain.has_value()) << c.x << " " << c.z << " " << y;
                if (!fast) continue;
                EXPECT_EQ(fast->triangle, plain->triangle) << c.x << " " << c.z << " " << y;
                EXPECT_EQ(fast->distance.to_bits(), plain->distance.to_bits());
                EXPECT_EQ(fast->surface, plain->surface);
            }
        }
    }
}

TEST(Raycast, RecordBoxesHoldTheirLeavesBoxesWherever) {
    // Strips of thin triangles, flat ones and steep ones, near the origin,
    // far off and across it; every leaf's own box lies within the box its
    // record gives it, and rays down each strip answer as the plain walk does.
    for (const double offset : {0.0, 0.1, 1e6 + 0.3, -3.7e7}) {
        std::vector<Triangle> strip;
        for (int i = 0; i < 64; ++i) {
            const double x = offset + i * 0.37;
            const double h = (i % 3) * 1e-9;
            strip.push_back(record(v(x, h, -1), v(x + 0.3, h, 0), v(x, h, 1)));
            strip.push_back(record(v(x, 0, 2), v(x + 0.01, 5, 2.5), v(x, 0, 3)));
        }
        const CollisionWorld world = CollisionWorld::hierarchy(strip);
        ASSERT_FALSE(world.ray.empty()) << offset;
        int leaves = 0;
        for (const RayNode& n : world.ray.nodes) {
            for (int lane = 0; lane < record_lanes; ++lane) {
                if ((n.lanes >> lane & 1u) == 0 || (n.child[lane] & ray_leaf) == 0) continue;
                ++leaves;
                const double* leaf = world.ray.leaves.data() + 2 * std::size_t{(n.child[lane] & ~ray_leaf) >> 3};
                const double* box = leaf + leaf_box(n.child[lane] & 7u);
                for (int a = 0; a < 3; ++a) {
                    const double lo = n.box[a][0][lane];
                    const double hi = n.box[a][1][lane];
                    EXPECT_LE(lo, box[2 * a]) << offset << " axis " << a;
                    EXPECT_GE(hi, box[2 * a + 1]) << offset << " axis " << a;
                }
            }
        }
        EXPECT_GT(leaves, 8) << offset;
        for (int i = 0; i < 64; ++i) {
            for (const double z : {0.0, 2.5}) {
                const Vec3 o = v(offset + i * 0.37 + 0.05, 7, z);
                const auto plain = plain_walk(world, o, v(0, -1, 0), Fixed(10));
                const auto fast = world.raycast(o, v(0, -1, 0), Fixed(10));
                ASSERT_EQ(fast.has_value(), plain.has_value()) << offset << " " << i;
                if (fast) {
                    EXPECT_EQ(fast->triangle, plain->triangle) << offset << " " << i;
                }
            }
        }
    }
}

TEST(Raycast, ARayPastTheWholeWorldsBoxHitsNothing) {
    // The last two triangles have an edge on the world's side at x = −5.1,
    // where no single-precision box ends. A ray down just beyond it meets the
    // records' rounded boxes and would hit both within the edge tolerance,
    // but it misses the world's box and every box in it: no hit, as the
    // plain walk gives.
    const CollisionWorld world = CollisionWorld::hierarchy({
        record(v(0, 0, -51), v(10, 0, -50), v(0, 0, -49)),
        record(v(0, 1, -51), v(10, 1, -50), v(0, 1, -49)),
        record(v(-1, 0, 0), v(0.1, 0, 1), v(0.1, 0, -1)),
        record(v(-5.1, 0, 49), v(-2, 0, 50), v(-5.1, 0, 51)),
        record(v(-5.1, 1, 49), v(-2, 1, 50), v(-5.1, 1, 51)),
    });
    ASSERT_FALSE(world.ray.empty());
    // A short list still starts on a whole line, as a record asks.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(world.ray.nodes.data()) % alignof(RayNode), 0u);
    ASSERT_EQ(world.bounds.min.x, Fixed(-5.1));
    const Vec3 past = v(-5.1 - 0x1p-30, 2, 50);
    for (const bool two_lane : {false, true}) {
        force_two_lane_form(two_lane);
        const auto hit = world.raycast(past, v(0, -1, 0), Fixed(10));
        force_two_lane_form(false);
        EXPECT_FALSE(hit.has_value()) << "two-lane " << two_lane;
        EXPECT_FALSE(plain_walk(world, past, v(0, -1, 0), Fixed(10)).has_value());
    }
}

TEST(TrianglesOverlapping, ListsTrianglesWhoseBoxesMeetTheBoxInTraversalOrder) {
    const CollisionWorld world = square_and_wall();
    std::vector<std::uint32_t> out{99, 98};
    const struct {
        const char* what;
        Box box;
        std::vector<std::uint32_t> triangles;
    } cases[] = {
        {"everything", {v(-10, -10, -10), v(10, 10, 10)}, {0, 1, 2}},
        {"nothing clears the list", {v(20, 20, 20), v(30, 30, 30)}, {}},
        {"touching the wall's box", {v(5, 2, 1), v(6, 3, 2)}, {2}},
        {"just short of it", {v(5.000001, 2, 1), v(6, 3, 2)}, {}},
        // The boxes of both floor triangles cover the whole square.
        {"one corner of the square", {v(-1, -0.5, 0.9), v(-0.9, 0.5, 1)}, {0, 1}},
    };
    for (const auto& c : cases) {
        world.triangles_overlapping(c.box, out);
        EXPECT_EQ(out, c.triangles) << c.what;
    }
}

// A tree deeper than any balanced one: a chain of interior nodes whose
// right children are all the one leaf at its end.
CollisionWorld chain(std::uint32_t interior) {
    CollisionWorld world = CollisionWorld::hierarchy({record(v(-1, 0, -1), v(-1, 0, 1), v(1, 0, 1))});
    const BvhNode leaf = world.nodes[0];
    world.nodes.clear();
    for (std::uint32_t i = 0; i < interior; ++i)
        world.nodes.push_back({v(-9, -9, -9), v(9, 9, 9), interior, 0});
    world.nodes.push_back(leaf);
    ray_tree(world.nodes, world.triangles, world.order, world.ray);
    return world;
}

TEST(Traversal, StopsWhenTheStackWouldOverflow) {
    const common::PanicCatcher catcher;
    const auto outcome = [](const CollisionWorld& world) {
        std::vector<std::string> said;
        try {
            (void)world.raycast(v(0, 5, 0), v(0, -1, 0), Fixed(10));
            said.push_back("ray fine");
        } catch (const common::PanicCaught& e) {
            said.push_back(e.what());
        }
        try {
            std::vector<std::uint32_t> out;
            world.triangles_overlapping({v(-1, -1, -1), v(1, 1, 1)}, out);
            said.push_back("overlap fine");
        } catch (const common::PanicCaught& e) {
            said.push_back(e.what());
        }
        return said;
    };
    EXPECT_EQ(outcome(chain(63)), (std::vector<std::string>{"ray fine", "overlap fine"}));
    EXPECT_EQ(outcome(chain(64)),
              (std::vector<std::string>{"BVH traversal stack overflow", "BVH traversal stack overflow"}));
}

}  // namespace
}  // namespace game::sim::collision
