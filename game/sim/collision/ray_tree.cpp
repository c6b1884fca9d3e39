#include "game/sim/collision/ray_tree.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A node's children in the collapsed tree: its own two, then twice over each
// interior one whose height (the most levels down to a leaf below it) is not
// a whole multiple of three replaced by its two, in its place. Records then
// end in eight leaves wherever the tree is complete below them, not in two or
// four: a record of fewer would take a whole record's room and a visit of its
// own for a part of a record's children. Returns how many.
int wide_children(std::span<const BvhNode> nodes, std::span<const std::uint32_t> height, std::size_t i,
                  std::uint32_t (&out)[record_lanes]) {
    out[0] = static_cast<std::uint32_t>(i + 1);
    out[1] = nodes[i].first;
    int k = 2;
    for (int round = 0; round < 2; ++round) {
        std::uint32_t in[record_lanes];
        std::copy(out, out + k, in);
        const int was = k;
        k = 0;
        for (int lane = 0; lane < was; ++lane) {
            const std::uint32_t c = in[lane];
            if (nodes[c].is_leaf() || height[c] % 3 == 0) {
                out[k++] = c;
            } else {
                out[k++] = c + 1;
                out[k++] = nodes[c].first;
            }
        }
    }
    return k;
}

}  // namespace

void ray_tree(std::span<const BvhNode> nodes, std::span<const Triangle> triangles,
              std::span<const std::uint32_t> order, RayTree& out) {
    out.nodes.clear();
    out.leaves.clear();
    if (nodes.empty() || nodes[0].is_leaf()) return;
    if (triangles.size() > (std::size_t{1} << leaf_index_bits)) return;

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

    // Every node's height, children before their parents.
    std::vector<std::uint32_t> height(nodes.size(), 0);
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (!nodes[i].is_leaf()) height[i] = std::max(height[i + 1], height[nodes[i].first]) + 1;
    }

    // Which nodes head a record: the root, and every interior child of one.
    // Children come after their parents, so one pass in pre-order finds them
    // all, and numbering them in that pass keeps the records in pre-order.
    std::vector<std::uint8_t> heads(nodes.size(), 0);
    heads[0] = 1;
    std::uint32_t records = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!heads[i]) continue;
        number[i] = records++;
        std::uint32_t c[record_lanes];
        const int k = wide_children(nodes, height, i, c);
        for (int lane = 0; lane < k; ++lane) {
            if (!nodes[c[lane]].is_leaf()) heads[c[lane]] = 1;
        }
    }

    out.nodes.resize(records);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!heads[i]) continue;
        RayNode& r = out.nodes[number[i]];
        std::uint32_t c[record_lanes];
        const int k = wide_children(nodes, height, i, c);
        r.lanes = (1u << k) - 1;
        for (int lane = 0; lane < record_lanes; ++lane) {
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

    // Each leaf's place in the list, in pre-order, and the list filled a
    // leaf at a time.
    std::vector<std::uint32_t> leaf_node(leaves);
    std::vector<std::size_t> leaf_at(leaves + 1, 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].is_leaf()) leaf_node[number[i]] = static_cast<std::uint32_t>(i);
    }
    for (std::uint32_t j = 0; j < leaves; ++j)
        leaf_at[j + 1] = leaf_at[j] + leaf_size(nodes[leaf_node[j]].count);
    if (leaf_at[leaves] / 2 >= (1u << 28)) {
        // Too many to name in a reference: the plain walks serve.
        out.nodes.clear();
        return;
    }
    for (auto& r : out.nodes) {
        for (int lane = 0; lane < record_lanes; ++lane) {
            if ((r.lanes >> lane & 1u) == 0 || (r.child[lane] & ray_leaf) == 0) continue;
            const std::uint32_t j = (r.child[lane] & ~ray_leaf) >> 3;
            r.child[lane] = ray_leaf_ref(static_cast<std::uint32_t>(leaf_at[j] / 2), r.child[lane] & 7u);
        }
    }
    // The widest read of a lane beyond a leaf's count ends three numbers past
    // the list's last leaf.
    out.leaves.assign(leaf_at[leaves] + wide_lanes, 0.0);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, leaves, 256), [&](const auto& range) {
        for (std::uint32_t j = range.begin(); j != range.end(); ++j) {
            double* leaf = out.leaves.data() + leaf_at[j];
            const BvhNode& n = nodes[leaf_node[j]];
            const std::uint32_t count = n.count;
            const Vec3 corners[2] = {n.min, n.max};
            for (int side = 0; side < 2; ++side) {
                leaf[leaf_box(count) + side] = corners[side].x.to_f64();
                leaf[leaf_box(count) + 2 + side] = corners[side].y.to_f64();
                leaf[leaf_box(count) + 4 + side] = corners[side].z.to_f64();
            }
            std::uint32_t indices[wide_lanes] = {0, 0, 0, 0};
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t i = order[n.first + k];
                if (i >= triangles.size()) common::panic("a tree's order names a triangle the world lacks");
                const Triangle& t = triangles[i];
                indices[k] = i | std::uint32_t{static_cast<std::uint8_t>(t.surface)} << leaf_index_bits;
                const Vec3 ab = t.b - t.a;
                const Vec3 ac = t.c - t.a;
                const Vec3 parts[3] = {t.a, ab, ac};
                for (int p = 0; p < 3; ++p) {
                    leaf[leaf_corners + (3 * p + 0) * count + k] = parts[p].x.to_f64();
                    leaf[leaf_corners + (3 * p + 1) * count + k] = parts[p].y.to_f64();
                    leaf[leaf_corners + (3 * p + 2) * count + k] = parts[p].z.to_f64();
                }
                leaf[leaf_normals(count) + 0 * count + k] = t.normal.x.to_f64();
                leaf[leaf_normals(count) + 1 * count + k] = t.normal.y.to_f64();
                leaf[leaf_normals(count) + 2 * count + k] = t.normal.z.to_f64();
            }
            std::memcpy(leaf + leaf_triangles(count), indices, sizeof indices);
        }
    });
}

namespace {

std::uint32_t leaf_word(const double* leaf, std::uint32_t count, std::uint32_t k) {
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(leaf + leaf_triangles(count)) + 4 * k, sizeof word);
    return word;
}

}  // namespace

std::uint32_t leaf_triangle(const double* leaf, std::uint32_t count, std::uint32_t k) {
    return leaf_word(leaf, count, k) & ((1u << leaf_index_bits) - 1u);
}

SurfaceKind leaf_surface(const double* leaf, std::uint32_t count, std::uint32_t k) {
    return static_cast<SurfaceKind>(leaf_word(leaf, count, k) >> leaf_index_bits);
}

Vec3 leaf_normal(const double* leaf, std::uint32_t count, std::uint32_t k) {
    const double* n = leaf + leaf_normals(count);
    return {Fixed(n[k]), Fixed(n[count + k]), Fixed(n[2 * count + k])};
}

}  // namespace game::sim::collision
