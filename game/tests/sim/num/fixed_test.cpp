#include "game/sim/num/fixed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/tests/support/panic_text.hpp"

namespace game::sim {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Fixed, ChecksStopWithTheirMessages) {
    const struct {
        const char* what;
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {"1 / -0", [] { (void)(Fixed(1.0) / Fixed(-0.0)); }, "division by zero: 1.0000 / 0"},
        {"-2.5 / +0", [] { (void)(Fixed(-2.5) / Fixed(0.0)); }, "division by zero: -2.5000 / 0"},
        {"NaN / 0", [] { (void)(Fixed(nan) / Fixed(0.0)); }, "division by zero: NaN / 0"},
        {"/= 0",
         [] {
             Fixed x(3.0);
             x /= Fixed(0.0);
         },
         "division by zero: 3.0000 / 0"},
        {"sqrt(-1)", [] { (void)Fixed(-1.0).sqrt(); }, "sqrt of negative -1.0000"},
        {"sqrt(NaN)", [] { (void)Fixed(nan).sqrt(); }, "sqrt of negative NaN"},
        {"cmp(NaN, 1.5)", [] { (void)Fixed(nan).cmp(Fixed(1.5)); },
         "a simulation value is not a number: NaN against 1.5"},
        {"cmp(0.1, NaN)", [] { (void)Fixed(0.1).cmp(Fixed(nan)); },
         "a simulation value is not a number: 0.1 against NaN"},
        {"from_f32(inf)", [] { (void)Fixed::from_f32(std::numeric_limits<float>::infinity()); },
         "from_f32 of a non-finite value"},
        {"from_f32(NaN)", [] { (void)Fixed::from_f32(std::numeric_limits<float>::quiet_NaN()); },
         "from_f32 of a non-finite value"},
    };
    for (const auto& c : cases) EXPECT_EQ(common::testing::panic_text(c.action), c.message) << c.what;
}

TEST(Fixed, PlainArithmeticAndComparisonsNeverStop) {
    const Fixed n(nan);
    const Fixed big(std::numeric_limits<double>::max());
    EXPECT_EQ((big * big).to_f64(), inf);
    EXPECT_EQ(common::testing::panic_text([&] {
                  const Fixed sum = (big * big) - (big * big);  // a non-number born from an overflow
                  (void)(sum + n);
                  (void)(sum * n);
                  (void)(-sum);
                  (void)(sum < n || sum <= n || sum > n || sum >= n || sum == n);
                  (void)sum.max(n).min(n).clamp(Fixed(0.0), Fixed(1.0));
                  (void)(n / Fixed(2.0));
              }),
              "");
}

TEST(Fixed, SqrtOfZeroKeepsItsSignAndIsCorrectlyRounded) {
    EXPECT_EQ(Fixed(-0.0).sqrt().to_bits(), Fixed(-0.0).to_bits());
    EXPECT_EQ(Fixed(2.0).sqrt().to_f64(), 1.4142135623730951);
}

TEST(Fixed, CmpIsATotalOrderOverNumbers) {
    std::vector<Fixed> values{Fixed(3.0), Fixed(-inf), Fixed(0.5), Fixed(-0.0), Fixed(inf), Fixed(-2.0)};
    std::ranges::sort(values, [](Fixed a, Fixed b) { return a.cmp(b) < 0; });
    const std::vector<double> sorted{-inf, -2.0, -0.0, 0.5, 3.0, inf};
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(values[i].to_f64(), sorted[i]);
    EXPECT_EQ(Fixed(0.0).cmp(Fixed(-0.0)), std::weak_ordering::equivalent);
}

TEST(Fixed, RoundingFunctionsAreExact) {
    const struct {
        double x, floor, round, trunc;
    } cases[] = {
        {2.5, 2.0, 3.0, 2.0},
        {-2.5, -3.0, -3.0, -2.0},
        {0.49999999999999994, 0.0, 0.0, 0.0},
        {-0.5, -1.0, -1.0, -0.0},
        {4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed(c.x).floor().to_bits(), Fixed(c.floor).to_bits()) << c.x;
        EXPECT_EQ(Fixed(c.x).round().to_bits(), Fixed(c.round).to_bits()) << c.x;
        EXPECT_EQ(Fixed(c.x).trunc().to_bits(), Fixed(c.trunc).to_bits()) << c.x;
    }
}

TEST(Fixed, FromF32WidensExactly) {
    EXPECT_EQ(Fixed::from_f32(0.1f).to_f64(), static_cast<double>(0.1f));
    EXPECT_EQ(Fixed::from_f32(-std::numeric_limits<float>::denorm_min()).to_f64(),
              -static_cast<double>(std::numeric_limits<float>::denorm_min()));
}

TEST(Fixed, DisplayHasFourDecimalsAndDebugSix) {
    const struct {
        double x;
        const char* display;
        const char* debug;
    } cases[] = {
        {1.0, "1.0000", "1.000000"},
        {-2.25, "-2.2500", "-2.250000"},
        {0.123456789, "0.1235", "0.123457"},
        {1e6, "1000000.0000", "1000000.000000"},
        {nan, "NaN", "NaN"},
        {-inf, "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed(c.x).display(), c.display);
        EXPECT_EQ(Fixed(c.x).debug(), c.debug);
    }
}

}  // namespace
}  // namespace game::sim
