#include <array>

#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

void CollisionWorld::triangles_overlapping(const Box& box, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (nodes.empty()) return;
    std::array<std::uint32_t, traversal_stack_size> stack;
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t index = stack[--depth];
        const BvhNode& node = nodes[index];
        if (!box.overlaps({node.min, node.max})) continue;
        if (node.is_leaf()) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const std::uint32_t i = order[k];
                const Triangle& t = triangles[i];
                if (box.overlaps(Box::around(t.a, t.b, t.c))) out.push_back(i);
            }
            continue;
        }
        if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
        stack[depth++] = node.first;
        stack[depth++] = index + 1;
    }
}

}  // namespace game::sim::collision
