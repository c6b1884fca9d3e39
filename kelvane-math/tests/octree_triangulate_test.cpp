#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-math/octree.hpp"
#include "kelvane-math/triangulate.hpp"

namespace {

using kelvane_math::AxisAlignedBoundingBox;
using kelvane_math::Octree;
using kelvane_math::OctreeBranch;
using kelvane_math::OctreeLeaf;
using kelvane_math::Triangle;
using kelvane_math::TriangleIndices;

constexpr float margin = 1.1920929e-7f;

Triangle small_triangle(glm::vec3 at) {
    return {at, at + glm::vec3(0.1f, 0, 0), at + glm::vec3(0, 0.1f, 0)};
}

std::size_t depth_of(const Octree& tree, std::size_t node) {
    if (const auto* branch = std::get_if<OctreeBranch>(&tree.nodes[node])) {
        std::size_t deepest = 0;
        for (std::size_t child : branch->leaves) deepest = std::max(deepest, depth_of(tree, child));
        return deepest + 1;
    }
    return 0;
}

TEST(OctreeTest, UpToThirtyTwoTrianglesIsOneWidenedLeaf) {
    std::vector<Triangle> triangles;
    for (int i = 0; i < 32; ++i) triangles.push_back(small_triangle({static_cast<float>(i), 0, 0}));
    const Octree tree(triangles);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.root, 0u);
    const auto& leaf = std::get<OctreeLeaf>(tree.nodes[0]);
    ASSERT_EQ(leaf.indices.size(), 32u);
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(leaf.indices[i], i);
    EXPECT_EQ(leaf.bounds.min, glm::vec3(0 - margin, 0 - margin, 0 - margin));
    EXPECT_EQ(leaf.bounds.max, glm::vec3(31.1f + margin, 0.1f + margin, 0 + margin));

    const Octree empty(std::span<const Triangle>{});
    ASSERT_EQ(empty.nodes.size(), 1u);
    EXPECT_EQ(empty.root, 0u);
    EXPECT_TRUE(std::get<OctreeLeaf>(empty.nodes[0]).indices.empty());
    EXPECT_EQ(std::get<OctreeLeaf>(empty.nodes[0]).bounds, AxisAlignedBoundingBox{});
}

TEST(OctreeTest, ThirtyThreeSpreadTrianglesSplitOnceInOctantOrder) {
    // Triangle i near the corner of octant i % 8 of the root box.
    std::vector<Triangle> triangles;
    for (int i = 0; i < 33; ++i) {
        const int octant = i % 8;
        const glm::vec3 corner((octant & 1) ? 9.5f : 0.2f, (octant & 4) ? 9.5f : 0.2f,
                               (octant & 2) ? 9.5f : 0.2f);
        triangles.push_back(small_triangle(corner + glm::vec3(0, 0, 0.01f * static_cast<float>(i / 8))));
    }
    const Octree tree(triangles);
    ASSERT_EQ(tree.nodes.size(), 9u);
    EXPECT_EQ(tree.root, 8u);
    const auto& branch = std::get<OctreeBranch>(tree.nodes[8]);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(branch.leaves[i], i);
        const auto& leaf = std::get<OctreeLeaf>(tree.nodes[i]);
        EXPECT_FALSE(leaf.indices.empty());
        for (std::uint32_t index : leaf.indices) EXPECT_EQ(index % 8, i) << "octant " << i;
        // Octant order: x on bit 0, z on bit 1, y on bit 2.
        const glm::vec3 centre = (leaf.bounds.min + leaf.bounds.max) * 0.5f;
        EXPECT_EQ(centre.x > 5.0f, (i & 1) != 0);
        EXPECT_EQ(centre.z > 5.0f, (i & 2) != 0);
        EXPECT_EQ(centre.y > 5.0f, (i & 4) != 0);
    }
}

TEST(OctreeTest, TouchingTheSplitCountsInBothOctants) {
    EXPECT_TRUE(kelvane_math::boxes_overlap(AxisAlignedBoundingBox::from_min_max({0, 0, 0}, {1, 1, 1}),
                                            AxisAlignedBoundingBox::from_min_max({1, 0, 0}, {2, 1, 1})));
    EXPECT_FALSE(kelvane_math::boxes_overlap(AxisAlignedBoundingBox::from_min_max({0, 0, 0}, {1, 1, 1}),
                                             AxisAlignedBoundingBox::from_min_max({1.5f, 0, 0}, {2, 1, 1})));
    EXPECT_TRUE(kelvane_math::boxes_overlap(AxisAlignedBoundingBox::from_min_max({NAN, 0, 0}, {1, 1, 1}),
                                            AxisAlignedBoundingBox::from_min_max({5, 0, 0}, {6, 1, 1})));
    // 32 small triangles far left and right, one ending at x = 5, one
    // spanning the box.
    std::vector<Triangle> triangles;
    for (int i = 0; i < 16; ++i)
        triangles.push_back(small_triangle({0.5f, 0.01f * static_cast<float>(i), 0}));
    for (int i = 0; i < 16; ++i)
        triangles.push_back(small_triangle({9.5f, 0.01f * static_cast<float>(i), 0}));
    triangles.push_back({glm::vec3(4, 0, 0), glm::vec3(5, 0, 0), glm::vec3(4, 0.1f, 0)});
    triangles.push_back({glm::vec3(0, 0, 0), glm::vec3(10, 0, 0), glm::vec3(10, 0, 0)});
    const Octree tree(triangles);
    const auto& branch = std::get<OctreeBranch>(tree.nodes[tree.root]);
    const auto& low = std::get<OctreeLeaf>(tree.nodes[branch.leaves[0]]);
    const auto& high = std::get<OctreeLeaf>(tree.nodes[branch.leaves[1]]);
    EXPECT_NE(std::ranges::find(low.indices, 32u), low.indices.end());
    // The triangle ends at x = 5, exactly the root's centre.
    ASSERT_EQ((branch.bounds.min.x + branch.bounds.max.x) * 0.5f, 5.0f);
    EXPECT_NE(std::ranges::find(high.indices, 32u), high.indices.end());
    EXPECT_NE(std::ranges::find(high.indices, 33u), high.indices.end());
    EXPECT_NE(std::ranges::find(low.indices, 33u), low.indices.end());
}

TEST(OctreeTest, SharedPointsAndCopiesFinish) {
    std::vector<Triangle> copies(40, Triangle{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)});
    const Octree copied(copies);
    EXPECT_LE(depth_of(copied, copied.root), 32u);
    std::vector<Triangle> fan;
    for (int i = 0; i < 100; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 100.0f;
        const float b = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i + 1) / 100.0f;
        fan.push_back({glm::vec3(0.3f, 0.2f, 0), glm::vec3(std::cos(a), std::sin(a), 0),
                       glm::vec3(std::cos(b), std::sin(b), 0)});
    }
    const Octree fanned(fan);
    EXPECT_LE(depth_of(fanned, fanned.root), 32u);
    std::vector<Triangle> with_nan(40,
                                   Triangle{glm::vec3(NAN, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)});
    const Octree nan_tree(with_nan);
    EXPECT_LE(depth_of(nan_tree, nan_tree.root), 32u);
    // Every triangle is still held by some leaf.
    std::vector<bool> seen(fan.size());
    for (const auto& node : fanned.nodes) {
        if (const auto* leaf = std::get_if<OctreeLeaf>(&node)) {
            for (std::uint32_t i : leaf->indices) seen[i] = true;
        }
    }
    EXPECT_EQ(std::ranges::count(seen, false), 0);
}

std::vector<glm::vec3> regular(int n, float start_degrees, float step_degrees) {
    std::vector<glm::vec3> points;
    for (int k = 0; k < n; ++k) {
        const float angle =
            (start_degrees + step_degrees * static_cast<float>(k)) * std::numbers::pi_v<float> / 180.0f;
        points.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    }
    return points;
}

TEST(Triangulation, ByTable) {
    struct Case {
        std::string what;
        std::vector<glm::vec3> points;
        std::vector<TriangleIndices> expected;
    };
    std::vector<Case> cases = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"convex quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
        {"dart", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {{3, 0, 1}, {3, 1, 2}}},
        {"quad with coincident corners",
         {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {{0, 1, 2}, {0, 2, 3}}},
        {"pentagon", regular(5, 90, 72), {{4, 0, 1}, {3, 4, 1}, {1, 2, 3}}},
        {"hexagon", regular(6, 0, 60), {{5, 0, 1}, {4, 5, 1}, {3, 4, 1}, {1, 2, 3}}},
        {"hexagon clockwise", regular(6, 0, -60), {{5, 0, 1}, {4, 5, 1}, {3, 4, 1}, {1, 2, 3}}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {}},
        {"notched square",
         {{2, 1, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}},
         {{0, 1, 2}, {4, 0, 2}, {2, 3, 4}}},
        {"outline traced twice", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"none", {}, {}},
    };
    // The same pentagon standing in the YZ and XZ planes.
    std::vector<glm::vec3> yz;
    for (const auto& p : regular(5, 90, 72)) yz.emplace_back(0, p.x, p.y);
    cases.push_back({"pentagon in yz", yz, {{4, 0, 1}, {3, 4, 1}, {1, 2, 3}}});
    std::vector<glm::vec3> xz;
    for (const auto& p : regular(5, 90, 72)) xz.emplace_back(p.y, 0, p.x);
    cases.push_back({"pentagon in xz", xz, {{4, 0, 1}, {3, 4, 1}, {1, 2, 3}}});

    std::vector<TriangleIndices> out{{9, 9, 9}};
    for (const auto& c : cases) {
        kelvane_math::triangulate(c.points, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

// The ear search walking the whole ring for every candidate, in the plane
// z = 0 with the outline counter-clockwise: what every polygon was cut by
// before large ones were indexed.
std::vector<TriangleIndices> ring_search(const std::vector<glm::vec3>& points) {
    const std::size_t n = points.size();
    std::vector<std::size_t> previous(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        previous[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    const auto at = [&](std::size_t i) { return glm::vec2(points[i].x, points[i].y); };
    std::vector<TriangleIndices> out;
    std::size_t head = 0, current = 0, remaining = n, tried = 0;
    while (remaining > 3) {
        if (tried >= remaining) return {};
        ++tried;
        const std::size_t ia = previous[current], ib = current, ic = next[current];
        const glm::vec2 a = at(ia), b = at(ib), c = at(ic);
        const glm::vec2 ab = b - a, bc = c - b;
        bool ear = ab.x * bc.y - ab.y * bc.x > 0.0f;
        if (ear) {
            const glm::vec2 e0 = c - a, e1 = b - a;
            const float d00 = glm::dot(e0, e0), d01 = glm::dot(e0, e1), d11 = glm::dot(e1, e1);
            const float inv = 1.0f / (d00 * d11 - d01 * d01);
            std::size_t node = head;
            do {
                if (node != ia && node != ib && node != ic) {
                    const glm::vec2 e2 = at(node) - a;
                    const float d02 = glm::dot(e0, e2), d12 = glm::dot(e1, e2);
                    const float u = (d11 * d02 - d01 * d12) * inv, v = (d00 * d12 - d01 * d02) * inv;
                    if (u >= 0.0f && v >= 0.0f && u + v < 1.0f) {
                        ear = false;
                        break;
                    }
                }
                node = next[node];
            } while (node != head);
        }
        if (!ear) {
            current = next[current];
            continue;
        }
        out.push_back({ia, ib, ic});
        next[ia] = ic;
        previous[ic] = ia;
        if (current == head) head = ic;
        --remaining;
        tried = 0;
        current = ia;
    }
    out.push_back({head, next[head], next[next[head]]});
    return out;
}

TEST(Triangulation, LargePolygonsAreCutAsTheRingSearchCutsThem) {
    struct Case {
        std::string what;
        std::vector<glm::vec3> points;
    };
    std::vector<Case> cases;
    const auto polar = [](std::size_t n, auto radius) {
        std::vector<glm::vec3> points;
        for (std::size_t k = 0; k < n; ++k) {
            const float angle =
                2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(n);
            const float r = radius(k);
            points.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.0f);
        }
        return points;
    };
    cases.push_back({"convex 1000-gon", polar(1000, [](std::size_t) { return 1.0f; })});
    cases.push_back({"star of 400 corners", polar(400, [](std::size_t k) { return k % 2 ? 0.9f : 1.0f; })});
    cases.push_back({"wavy outline of 3000 corners", polar(3000, [](std::size_t k) {
                         return 1.0f + 0.3f * std::sin(static_cast<float>(k) * 0.05f);
                     })});
    // A comb: teeth up from a long base, every valley a reflex corner.
    std::vector<glm::vec3> comb;
    constexpr int teeth = 150;
    for (int t = 0; t < teeth; ++t) {
        const float x = static_cast<float>(t);
        comb.emplace_back(x, 0.0f, 0.0f);
        comb.emplace_back(x + 0.5f, 0.0f, 0.0f);
        comb.emplace_back(x + 0.5f, -5.0f, 0.0f);
        comb.emplace_back(x + 1.0f, -5.0f, 0.0f);
    }
    comb.emplace_back(static_cast<float>(teeth), 1.0f, 0.0f);
    comb.emplace_back(0.0f, 1.0f, 0.0f);  // counter-clockwise, as built
    cases.push_back({"comb of 602 corners", comb});

    std::vector<TriangleIndices> out;
    for (const auto& c : cases) {
        kelvane_math::triangulate(c.points, out);
        EXPECT_EQ(out.size(), c.points.size() - 2) << c.what;
        EXPECT_EQ(out, ring_search(c.points)) << c.what;
    }
}

TEST(Triangulation, PastTheEarSearchsCornerLimitAFaceIsAFan) {
    for (const std::size_t n : {kelvane_math::max_ear_corners + 1, std::size_t{200'000}}) {
        std::vector<glm::vec3> points;
        for (std::size_t k = 0; k < n; ++k) {
            const float angle =
                2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(n);
            points.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
        }
        std::vector<TriangleIndices> out;
        kelvane_math::triangulate(points, out);
        ASSERT_EQ(out.size(), n - 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], (TriangleIndices{0, i + 1, i + 2})) << i;
    }
}

TEST(Triangulation, ConcaveOutlinesStayInside) {
    // An L-shape: every triangle must turn the outline's way (positive area).
    const std::vector<glm::vec3> l_shape{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    std::vector<TriangleIndices> out;
    kelvane_math::triangulate(l_shape, out);
    ASSERT_EQ(out.size(), 4u);
    float area = 0.0f;
    for (const auto& t : out) {
        const glm::vec3 a = l_shape[t[0]], b = l_shape[t[1]], c = l_shape[t[2]];
        const float twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_GT(twice, 0.0f);
        area += twice * 0.5f;
    }
    EXPECT_FLOAT_EQ(area, 3.0f);
}

}  // namespace
