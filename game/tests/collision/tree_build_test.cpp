// The tree is made by sorting each axis once; the selecting build is the
// definition it must match bit for bit, on every kind of soup a map can give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "game/sim/collision/bvh.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/tests/collision/terrain.hpp"

namespace game::sim::collision {
namespace {

struct Soup {
    std::vector<Vec3> centroids;
    std::vector<Box> boxes;
};

void add(Soup& soup, Vec3 a, Vec3 b, Vec3 c) {
    const Fixed third(0.3333333333333333);
    soup.centroids.push_back(((a + b) + c) * third);
    soup.boxes.push_back(Box::around(a, b, c));
}

Vec3 at(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

// Small triangles scattered by a hash, `n` of them.
Soup scattered(int n) {
    Soup s;
    for (int i = 0; i < n; ++i) {
        const double x = testing::lattice_value(i, 1, 5) * 200 - 100;
        const double y = testing::lattice_value(i, 2, 5) * 20;
        const double z = testing::lattice_value(i, 3, 5) * 200 - 100;
        add(s, at(x, y, z), at(x + 1, y + 0.5, z), at(x, y, z + 2));
    }
    return s;
}

// Groups of triangles with one centroid: ties the index must break, in runs
// of equal keys long and short.
Soup stacked(int groups, int per_group) {
    Soup s;
    for (int i = 0; i < groups * per_group; ++i) {
        const double x = (i % groups) * 3.0;
        add(s, at(x, 0, 0), at(x + 1, 0, 1), at(x, 1, 0));
    }
    return s;
}

// Centroids closer together than single precision tells apart, falling as
// the index grows: the sorted build's coarse keys tie and its exact pass
// must reorder them, in runs of 20 and of 300.
Soup crowded(int run, int runs) {
    Soup s;
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < run; ++k) {
            const double x = 100.0 + r * 0.5 + (run - k) * 1e-9;
            add(s, at(x, k * 1e-10, 0), at(x, 0, 1e-9 * k), at(x, 0, 0));
        }
    }
    return s;
}

// Negative zeros, whose bits differ from equal values': the selecting build
// serves, and the answer is still its own.
Soup signed_zeros(int n) {
    Soup s;
    for (int i = 0; i < n; ++i) {
        const double z = i % 2 == 0 ? -0.0 : 0.0;
        add(s, at(i % 7, z, z), at(i % 7 + 1, 0.0, z), at(i % 7, 1.0, -0.0));
    }
    return s;
}

struct Tree {
    std::vector<BvhNode> nodes;
    std::vector<std::uint32_t> order;
};

template <class Build>
Tree made(const Soup& soup, std::vector<std::uint32_t> order, std::uint32_t start, Build build) {
    Tree t;
    t.order = std::move(order);
    build(t.nodes, t.order, soup.centroids, soup.boxes, start, static_cast<std::uint32_t>(t.order.size()));
    return t;
}

bool same_bits(const std::vector<BvhNode>& l, const std::vector<BvhNode>& r) {
    if (l.size() != r.size()) return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const Fixed a[6] = {l[i].min.x, l[i].min.y, l[i].min.z, l[i].max.x, l[i].max.y, l[i].max.z};
        const Fixed b[6] = {r[i].min.x, r[i].min.y, r[i].min.z, r[i].max.x, r[i].max.y, r[i].max.z};
        for (int k = 0; k < 6; ++k) {
            if (a[k].to_bits() != b[k].to_bits()) return false;
        }
        if (l[i].first != r[i].first || l[i].count != r[i].count) return false;
    }
    return true;
}

std::vector<std::uint32_t> ascending(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

TEST(TreeBuild, SortedBuildGivesTheSelectingBuildsBits) {
    const struct {
        std::string what;
        Soup soup;
    } cases[] = {
        {"scattered", scattered(5000)},
        {"stacked in long runs", stacked(9, 70)},
        {"stacked in short runs", stacked(200, 3)},
        {"crowded below single precision, short runs", crowded(20, 30)},
        {"crowded below single precision, long runs", crowded(300, 3)},
        {"negative zeros", signed_zeros(100)},
        {"a landscape", [] {
             Soup s;
             for (const auto& t : testing::terrain({.cells = 40, .walls = 4, .pressed = 4}))
                 add(s, t.a, t.b, t.c);
             return s;
         }()},
    };
    for (const auto& c : cases) {
        const Tree sorted = made(c.soup, ascending(c.soup.centroids.size()), 0, build_recursive);
        const Tree selected = made(c.soup, ascending(c.soup.centroids.size()), 0, build_recursive_by_selection);
        EXPECT_TRUE(same_bits(sorted.nodes, selected.nodes)) << c.what;
        EXPECT_EQ(sorted.order, selected.order) << c.what;
    }
}

TEST(TreeBuild, EverySizeAroundTheLeafAndSortedSpansMatches) {
    const Soup soup = scattered(70);
    for (std::uint32_t n = 1; n <= 70; ++n) {
        const Tree sorted = made(soup, ascending(n), 0, build_recursive);
        const Tree selected = made(soup, ascending(n), 0, build_recursive_by_selection);
        EXPECT_TRUE(same_bits(sorted.nodes, selected.nodes)) << n << " triangles";
        EXPECT_EQ(sorted.order, selected.order) << n << " triangles";
    }
}

TEST(TreeBuild, ASpanInAnyOrderAfterOthersMatches) {
    // The subtree over the last 300 of 500 slots, given shuffled: the span's
    // own order may not be increasing, and the slots before it stay as they
    // were.
    const Soup soup = scattered(500);
    std::vector<std::uint32_t> order = ascending(500);
    for (std::uint32_t i = 0; i < 500; ++i) std::swap(order[i], order[(i * 7919u) % 500]);
    const Tree sorted = made(soup, order, 200, build_recursive);
    const Tree selected = made(soup, order, 200, build_recursive_by_selection);
    EXPECT_TRUE(same_bits(sorted.nodes, selected.nodes));
    EXPECT_EQ(sorted.order, selected.order);
    EXPECT_TRUE(std::equal(order.begin(), order.begin() + 200, sorted.order.begin()));
}

}  // namespace
}  // namespace game::sim::collision
