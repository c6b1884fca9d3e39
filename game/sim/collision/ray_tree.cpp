#include "game/sim/collision/ray_tree.hpp"

#include "common/panic.hpp"

namespace game::sim::collision {

std::vector<RayNode> ray_tree(std::span<const BvhNode> nodes) {
    // Interior nodes take their records in pre-order, so the root's is the
    // first and a left child's follows its parent's.
    std::vector<std::uint32_t> record(nodes.size(), 0);
    std::uint32_t interior = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].is_leaf()) record[i] = interior++;
    }
    std::vector<RayNode> out(interior);
    const auto reference = [&](std::size_t child) {
        if (child >= nodes.size()) common::panic("a tree node's child lies outside the tree");
        const BvhNode& n = nodes[child];
        if (!n.is_leaf()) return record[child];
        if (n.count > leaf_capacity || n.first >= (1u << 24)) {
            common::panic("a tree leaf holds more triangles than a leaf may");
        }
        return ray_leaf_ref(n.first, n.count);
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].is_leaf()) continue;
        RayNode& r = out[record[i]];
        const std::size_t children[2] = {i + 1, nodes[i].first};
        for (int lane = 0; lane < 2; ++lane) {
            r.child[lane] = reference(children[lane]);
            const BvhNode& c = nodes[children[lane]];
            r.min_x[lane] = c.min.x.to_f64();
            r.max_x[lane] = c.max.x.to_f64();
            r.min_y[lane] = c.min.y.to_f64();
            r.max_y[lane] = c.max.y.to_f64();
            r.min_z[lane] = c.min.z.to_f64();
            r.max_z[lane] = c.max.z.to_f64();
        }
    }
    return out;
}

}  // namespace game::sim::collision
