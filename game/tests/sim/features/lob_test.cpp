#include <gtest/gtest.h>

#include "game/sim/features/lob.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using game::tests::f;

Vec3 v3(double x, double y, double z) {
    return {f(x), f(y), f(z)};
}

using game::tests::expect_near;

TEST(AlongArc, QuarterTurnAndStraightLine) {
    const Fixed half_pi(1.5707963267948966);
    expect_near(along_arc({}, v3(0, 0, 10), half_pi, f(1)), v3(6.3662, 0, 6.3662), 5e-5);
    EXPECT_EQ(along_arc({}, v3(0, 0, 10), f(0), f(1)), v3(0, 0, 10));
    // The vertical part is kept as it is; the start is an offset.
    expect_near(along_arc(v3(1, 2, 3), v3(0, -4, 10), half_pi, f(0.5)),
                v3(1 + 10 * (1 - 0.7071068) / half_pi.to_f64(), 0, 3 + 10 * 0.7071068 / half_pi.to_f64()),
                1e-5);
    // Below a millionth of a radian per second the arc is taken as its
    // second-order straight line.
    const Vec3 slow = along_arc({}, v3(0, 0, 10), f(1e-7), f(2));
    EXPECT_EQ(slow, (Vec3{f(1e-7 * 2) * f(2) * f(0.5) * f(10), f(0), f(2) * f(10)}));
}

TEST(Lob, NeedsOneMetreAcross) {
    EXPECT_FALSE(Lob::least({}, v3(0.99, 0, 0), f(100), f(1.15)).has_value());
    EXPECT_TRUE(Lob::least({}, v3(1, 0, 0), f(100), f(1.15)).has_value());
    // Straight above is no throw at all.
    EXPECT_FALSE(Lob::least({}, v3(0, 5, 0), f(100), f(1.15)).has_value());
}

TEST(Lob, LevelTargetTenMetresAway) {
    const Vec3 target = v3(0, 0, 10);
    EXPECT_FALSE(Lob::least({}, target, f(11), f(1.15)).has_value());
    const std::optional<Lob> lob = Lob::least({}, target, f(12), f(1.15));
    ASSERT_TRUE(lob.has_value());
    EXPECT_NEAR(lob->speed.to_f64(), 11.3902, 5e-5);
    EXPECT_EQ(lob->speed, f(1.15) * (f(10) * f(9.81)).sqrt());
    EXPECT_NEAR(lob->direction.length().to_f64(), 1.0, 1e-15);
    EXPECT_EQ(lob->direction.x, f(0));
    // The flight ends on the target: range v² sin 2θ / g, time o / (v cos θ).
    const double c = lob->direction.z.to_f64();
    const double s = lob->direction.y.to_f64();
    EXPECT_GT(s, 0.0);
    const double v = lob->speed.to_f64();
    EXPECT_NEAR(v * v * 2 * s * c / 9.81, 10.0, 1e-9);
    EXPECT_NEAR(lob->time.to_f64(), 10.0 / (v * c), 1e-12);
}

TEST(Lob, FlatterThrowUphillAndDown) {
    for (double dy : {-6.0, 3.0, 12.0}) {
        const Vec3 from = v3(1, 2, 3);
        const Vec3 to = v3(1 + 6, 2 + dy, 3 - 8);  // 10 m across
        const std::optional<Lob> lob = Lob::least(from, to, f(1000), f(1.3));
        ASSERT_TRUE(lob.has_value()) << dy;
        // Follow the throw for its flight time: it lands on the target.
        const double t = lob->time.to_f64();
        const Vec3 d = lob->direction;
        const double v = lob->speed.to_f64();
        EXPECT_NEAR(1 + d.x.to_f64() * v * t, 7.0, 1e-9) << dy;
        EXPECT_NEAR(3 + d.z.to_f64() * v * t, -5.0, 1e-9) << dy;
        EXPECT_NEAR(2 + d.y.to_f64() * v * t - 0.5 * 9.81 * t * t, 2 + dy, 1e-9) << dy;
        // The flatter of the two: below 45° plus half the slope.
        const double elevation = std::atan2(d.y.to_f64(), std::hypot(d.x.to_f64(), d.z.to_f64()));
        EXPECT_LT(elevation, 0.25 * 3.141592653589793 + 0.5 * std::atan2(dy, 10.0)) << dy;
    }
}

}  // namespace
}  // namespace game::sim::features
