#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(SaturatingCast, TruncatesClampsAndMapsNaNToZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        std::int64_t as_i32, as_u8, as_i64;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, 0, -2},
        {255.5, 255, 255, 255},
        {256.0, 256, 255, 256},
        {nan, 0, 0, 0},
        {inf, INT32_MAX, 255, INT64_MAX},
        {-inf, INT32_MIN, 0, INT64_MIN},
        {1e300, INT32_MAX, 255, INT64_MAX},
        {2147483647.9, INT32_MAX, 255, 2147483647},
        {2147483648.0, INT32_MAX, 255, 2147483648LL},
        {-2147483649.0, INT32_MIN, 0, -2147483649LL},
        {9223372036854775807.0, INT32_MAX, 255, INT64_MAX},  // rounds to 2^63 as a double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(common::saturating_cast<std::int32_t>(c.in), c.as_i32);
        EXPECT_EQ(common::saturating_cast<std::uint8_t>(c.in), c.as_u8);
        EXPECT_EQ(common::saturating_cast<std::int64_t>(c.in), c.as_i64);
    }
    EXPECT_EQ(common::saturating_cast<std::uint64_t>(1e30), UINT64_MAX);
    EXPECT_EQ(common::saturating_cast<std::int16_t>(-40000.0f), INT16_MIN);
}

TEST(CheckedArithmetic, OverflowPanicsWithTheCallersText) {
    EXPECT_EQ(common::checked_add<std::uint32_t>(4, 5, "sum"), 9u);
    EXPECT_EQ(common::checked_mul<std::int64_t>(-3, 7, "product"), -21);
    common::PanicCatcher catcher;
    EXPECT_THROW(
        {
            try {
                common::checked_add<std::uint64_t>(UINT64_MAX, 1, "tick count overflow");
            } catch (const common::PanicCaught& e) {
                EXPECT_STREQ(e.what(), "tick count overflow");
                throw;
            }
        },
        common::PanicCaught);
    EXPECT_THROW(common::checked_sub<std::uint32_t>(0, 1, "underflow"), common::PanicCaught);
    EXPECT_THROW(common::checked_mul<std::int32_t>(1 << 20, 1 << 12, "product"), common::PanicCaught);
}

TEST(SaturatingAdd, StaysAtTheLimit) {
    EXPECT_EQ(common::saturating_add<std::uint64_t>(UINT64_MAX - 1, 5), UINT64_MAX);
    EXPECT_EQ(common::saturating_add<std::int64_t>(INT64_MIN + 1, -5), INT64_MIN);
    EXPECT_EQ(common::saturating_add<std::int64_t>(40, 2), 42);
}

}  // namespace
