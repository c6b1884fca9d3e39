#pragma once
// A wall of 50 wooden cubes, ten across and five high, standing across the
// car's way a few metres ahead of it.

#include "game/tests/sim/bodies/run/props_scene.hpp"

namespace game::sim::bodies::testing {

inline void add_wall(PropsScene& scene, double z) {
    std::vector<BodySpec> cubes;
    const double half = 0.25;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            const double x = (column - 4.5) * 2.0 * half;
            const double y = half + row * 2.0 * half;
            cubes.push_back(box_body(at(half, half, half), 8.0, at(x, y, z)));
        }
    }
    add_piece(scene.pieces, std::move(cubes));
}

}  // namespace game::sim::bodies::testing
