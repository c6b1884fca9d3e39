#pragma once
// Short spellings for the numbers the simulation tests write by hand: a
// vector or a fixed-point value from decimals, the unit box, and a check that
// two vectors agree within a tolerance.

#include <gtest/gtest.h>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::tests {

inline sim::Vec3 v(double x, double y, double z) {
    return {sim::Fixed(x), sim::Fixed(y), sim::Fixed(z)};
}

inline sim::Fixed f(double x) {
    return sim::Fixed(x);
}

// A box around the origin with half-extents 1 along the axes.
inline const track::Obb unit_box{{}, {f(1), f(0), f(0)}, {f(0), f(1), f(0)}, {f(0), f(0), f(1)}, f(1), f(1), f(1)};

inline void expect_near(sim::Vec3 got, sim::Vec3 want, double tolerance) {
    EXPECT_NEAR(got.x.to_f64(), want.x.to_f64(), tolerance);
    EXPECT_NEAR(got.y.to_f64(), want.y.to_f64(), tolerance);
    EXPECT_NEAR(got.z.to_f64(), want.z.to_f64(), tolerance);
}

}  // namespace game::tests
