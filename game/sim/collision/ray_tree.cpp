#include "game/sim/collision/ray_tree.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/panic.hpp"

namespace game::sim::collision {

namespace {

// The nearest single-precision numbers at or below and at or above x.
float float_below(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float float_above(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

bool finite(const BvhNode& n) {
    return n.min.x.is_finite() && n.min.y.is_finite() && n.min.z.is_finite() && n.max.x.is_finite() &&
           n.max.y.is_finite() && n.max.z.is_finite();
}

// A node's children in the collapsed tree: its own two, each interior one
// replaced by its two. Returns how many.
int wide_children(std::span<const BvhNode> nodes, std::size_t i, std::uint32_t (&out)[wide_lanes]) {
    int k = 0;
    for (const std::uint32_t c : {static_cast<std::uint32_t>(i + 1), nodes[i].first}) {
        if (nodes[c].is_leaf()) {
            out[k++] = c;
        } else {
            out[k++] = c + 1;
            out[k++] = nodes[c].first;
        }
    }
    return k;
}

}  // namespace

void ray_tree(std::span<const BvhNode> nodes, std::span<const Triangle> triangles,
              std::span<const std::uint32_t> order, RayTree& out) {
    out.nodes.clear();
    out.leaves.clear();
    out.leaf_first.clear();
    if (nodes.empty() || nodes[0].is_leaf()) return;

    // Every child inside the list, every leaf within its capacity and the
    // order, every box finite; the depth of the deepest interior node; the
    // number each leaf takes in pre-order.
    std::vector<std::uint32_t> depth(nodes.size(), 0);
    std::vector<std::uint32_t> number(nodes.size(), 0);
    std::uint32_t deepest = 0;
    std::uint32_t leaves = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const BvhNode& n = nodes[i];
        if (!finite(n)) return;
        if (n.is_leaf()) {
            if (n.count > leaf_capacity || n.first > order.size() || order.size() - n.first < n.count) {
                common::panic("a tree leaf holds more triangles than a leaf may");
            }
            number[i] = leaves++;
            continue;
        }
        if (i + 1 >= nodes.size() || n.first >= nodes.size() || n.first <= i) {
            common::panic("a tree node's child lies outside the tree");
        }
        deepest = std::max(deepest, depth[i]);
        depth[i + 1] = depth[i] + 1;
        depth[n.first] = depth[i] + 1;
    }
    // The plain walk, at an interior node with `deepest` interior nodes above
    // it, may hold one pending right child for each of them: it stops the
    // program from a depth of traversal_stack_size - 1 on.
    if (deepest + 1 >= traversal_stack_size) return;
    if (leaves >= (1u << 24)) common::panic("a tree has more leaves than a world has triangles");

    // Which nodes head a record: the root, and every interior child of one.
    // Children come after their parents, so one pass in pre-order finds them
    // all, and numbering them in that pass keeps the records in pre-order.
    std::vector<std::uint8_t> heads(nodes.size(), 0);
    heads[0] = 1;
    std::uint32_t records = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!heads[i]) continue;
        number[i] = records++;
        std::uint32_t c[wide_lanes];
        const int k = wide_children(nodes, i, c);
        for (int lane = 0; lane < k; ++lane) {
            if (!nodes[c[lane]].is_leaf()) heads[c[lane]] = 1;
        }
    }

    out.nodes.resize(records);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!heads[i]) continue;
        RayNode& r = out.nodes[number[i]];
        std::uint32_t c[wide_lanes];
        const int k = wide_children(nodes, i, c);
        r.lanes = (1u << k) - 1;
        for (int lane = 0; lane < wide_lanes; ++lane) {
            // A lane without a child keeps an inverted box and no reference;
            // `lanes` keeps it out of every answer.
            if (lane >= k) {
                for (int a = 0; a < 3; ++a) {
                    r.box[a][0][lane] = 1.0f;
                    r.box[a][1][lane] = -1.0f;
                }
                r.child[lane] = 0;
                continue;
            }
            const BvhNode& n = nodes[c[lane]];
            r.child[lane] = n.is_leaf() ? ray_leaf_ref(number[c[lane]], n.count) : number[c[lane]];
            r.box[0][0][lane] = float_below(n.min.x.to_f64());
            r.box[0][1][lane] = float_above(n.max.x.to_f64());
            r.box[1][0][lane] = float_below(n.min.y.to_f64());
            r.box[1][1][lane] = float_above(n.max.y.to_f64());
            r.box[2][0][lane] = float_below(n.min.z.to_f64());
            r.box[2][1][lane] = float_above(n.max.z.to_f64());
        }
    }

    std::vector<std::uint32_t> leaf_node(leaves);
    out.leaf_first.resize(leaves);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].is_leaf()) continue;
        out.leaf_first[number[i]] = nodes[i].first;
        leaf_node[number[i]] = static_cast<std::uint32_t>(i);
    }
    out.leaves.resize(leaves);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, leaves, 256), [&](const auto& range) {
        for (std::uint32_t j = range.begin(); j != range.end(); ++j) {
            RayLeaf& leaf = out.leaves[j];
            leaf = RayLeaf{};
            const BvhNode& n = nodes[leaf_node[j]];
            const Vec3 corners[2] = {n.min, n.max};
            for (int side = 0; side < 2; ++side) {
                leaf.box[0][side] = corners[side].x.to_f64();
                leaf.box[1][side] = corners[side].y.to_f64();
                leaf.box[2][side] = corners[side].z.to_f64();
            }
            const std::uint32_t first = n.first;
            for (std::uint32_t k = 0; k < n.count; ++k) {
                const std::uint32_t i = order[first + k];
                if (i >= triangles.size()) common::panic("a tree's order names a triangle the world lacks");
                const Triangle& t = triangles[i];
                leaf.triangle[k] = i;
                const Vec3 ab = t.b - t.a;
                const Vec3 ac = t.c - t.a;
                const Vec3* parts[3] = {&t.a, &ab, &ac};
                double(*lanes[3])[wide_lanes] = {leaf.a, leaf.ab, leaf.ac};
                for (int p = 0; p < 3; ++p) {
                    lanes[p][0][k] = parts[p]->x.to_f64();
                    lanes[p][1][k] = parts[p]->y.to_f64();
                    lanes[p][2][k] = parts[p]->z.to_f64();
                }
            }
        }
    });
}

}  // namespace game::sim::collision
