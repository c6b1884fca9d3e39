#include "common/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DebugQuoted, EscapesLikeADebugString) {
    EXPECT_EQ(common::debug_quoted("main"), "\"main\"");
    EXPECT_EQ(common::debug_quoted("a\"b\\c\n\t\r"), "\"a\\\"b\\\\c\\n\\t\\r\"");
    EXPECT_EQ(common::debug_quoted(std::string_view("x\0y\x1b", 4)), "\"x\\0y\\u{1b}\"");
    EXPECT_EQ(common::debug_quoted("it's été"), "\"it's été\"");
}

TEST(FloatText, PlainAndDebugForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        const char* plain;
        const char* debug;
    };
    const Case cases[] = {
        {1.0, "1", "1.0"},
        {0.5, "0.5", "0.5"},
        {-0.0, "-0", "-0.0"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {1e21, "1000000000000000000000", "1e21"},
        {1e16, "10000000000000000", "1e16"},
        {1234567890123456.0, "1234567890123456", "1234567890123456.0"},
        {1e-7, "0.0000001", "1e-7"},
        {1.5e-5, "0.000015", "1.5e-5"},
        {0.0001, "0.0001", "0.0001"},
                {nan, "NaN", "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(common::display_f64(c.in), c.plain);
        EXPECT_EQ(common::debug_f64(c.in), c.debug);
    }
    EXPECT_EQ(common::display_f64(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(common::debug_f64(5e-324), "5e-324");
    EXPECT_EQ(common::display_f32(0.1f), "0.1");
    EXPECT_EQ(common::debug_f32(3.0f), "3.0");
}

TEST(FloatText, FixedDecimalsRoundTheExactValue) {
    EXPECT_EQ(common::fixed_decimals(0.04, 6), "0.040000");
    EXPECT_EQ(common::fixed_decimals(2.675, 2), "2.67");  // 2.675 is stored just below the tie
    EXPECT_EQ(common::fixed_decimals(0.125, 2), "0.12");      // an exact tie goes to even
    EXPECT_EQ(common::fixed_decimals(-2.5, 0), "-2");
    EXPECT_EQ(common::fixed_decimals(std::nan(""), 3), "NaN");
}

TEST(DebugOption, SomeAndNone) {
    EXPECT_EQ(common::debug_option(std::optional<std::string>("/tmp/x")), "Some(\"/tmp/x\")");
    EXPECT_EQ(common::debug_option(std::optional<std::string>()), "None");
    EXPECT_EQ(common::debug_option(std::optional<int>(3), [](int v) { return std::to_string(v); }), "Some(3)");
}

}  // namespace
