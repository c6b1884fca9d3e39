#pragma once
// The verdict of a cleaning pass on one triangle.

#include <vector>

#include "game/sim/collision/triangle.hpp"

namespace game::sim::collision {

struct Covering {
    enum class Verdict : std::uint8_t { Keep, Drop, Replace };
    Verdict verdict = Verdict::Keep;
    std::vector<Triangle> replacement;  // takes the triangle's place (Replace only; may be empty)

    static Covering keep() { return {}; }
    static Covering drop() { return {Verdict::Drop, {}}; }
    static Covering replace(std::vector<Triangle> triangles) {
        return {Verdict::Replace, std::move(triangles)};
    }
};

}  // namespace game::sim::collision
