#include "game/sim/solver/softness.hpp"

#include <gtest/gtest.h>

#include "game/sim/debug_form.hpp"
#include "game/tests/sim/panic_text.hpp"

namespace game::sim::solver {
namespace {

using testing::panic_text;

TEST(Softness, NoStiffnessOrNoMovementIsRigid) {
    EXPECT_EQ(Softness::spring(Fixed(0.0), Fixed(3.0), Fixed(2.0)), Softness::rigid());
    EXPECT_EQ(Softness::spring(Fixed(500.0), Fixed(3.0), Fixed(0.0)), Softness::rigid());
}

TEST(Softness, CriticallyDampedSpringOverOneSubstep) {
    // k = 100 N/m through a unit inverse mass: ω = 10 rad/s; c = 20 gives a
    // damping ratio of 1 (z = 2). hω = 0.0125, a1 = 2.0125, a2 = 0.02515625.
    const Softness s = Softness::spring(Fixed(100.0), Fixed(20.0), Fixed(1.0));
    EXPECT_DOUBLE_EQ(s.bias_rate.to_f64(), 10.0 / 2.0125);
    EXPECT_DOUBLE_EQ(s.impulse_scale.to_f64(), 1.0 / 1.02515625);
    EXPECT_DOUBLE_EQ(s.mass_scale.to_f64(), 0.02515625 / 1.02515625);
}

TEST(Softness, NegativeStiffnessStopsAtTheSquareRoot) {
    EXPECT_EQ(panic_text([] { Softness::spring(Fixed(-1.0), Fixed(0.0), Fixed(1.0)); }),
              "sqrt of negative -1.0000");
}

TEST(Softness, DebugFormNamesItsFields) {
    EXPECT_EQ(debug_text(Softness::rigid()),
              "Softness { bias_rate: 0.000000, mass_scale: 1.000000, impulse_scale: 0.000000 }");
}

}  // namespace
}  // namespace game::sim::solver
