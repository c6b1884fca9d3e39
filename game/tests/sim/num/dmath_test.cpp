#include "game/sim/num/dmath.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "common/panic.hpp"

namespace game::sim {
namespace {

// Bit patterns in, bit patterns out. The expected bits come from
// reference_bits.py, which follows the same steps with Python floats.
struct DmathRow {
    std::vector<std::uint64_t> in;
    std::vector<std::uint64_t> out;
};

Fixed arg(const DmathRow& row, std::size_t i) {
    return Fixed::from_bits(row.in.at(i));
}

void expect_bits(const DmathRow& row, std::vector<Fixed> actual) {
    ASSERT_EQ(actual.size(), row.out.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].to_bits(), row.out[i])
            << "result " << i << " is " << actual[i].debug() << " for input 0x" << std::hex << row.in.at(0);
}

// clang-format off
// sin_cos: x, sine, cosine
const std::vector<DmathRow> sin_cos_rows = {
    {{0x0000000000000000}, {0x0000000000000000, 0x3ff000004f0d2efe}},  // 0.0 -> 0.0, 1.0000002944897797
    {{0x8000000000000000}, {0x8000000000000000, 0x3ff000004f0d2efe}},  // -0.0 -> -0.0, 1.0000002944897797
    {{0x3ff0000000000000}, {0x3feaed54cf8f7aba, 0x3fe14a281e1e553b}},  // 1.0 -> 0.841471104995285, 0.5403023327113837
    {{0xbff0000000000000}, {0xbfeaed54cf8f7aba, 0x3fe14a281e1e553b}},  // -1.0 -> -0.841471104995285, 0.5403023327113837
    {{0x4008000000000000}, {0x3fc210386eaa1d69, 0xbfefae0546f22cc6}},  // 3.0 -> 0.14112000850239362, -0.9899927507080057
    {{0xc008000000000000}, {0xbfc210386eaa1d69, 0xbfefae0546f22cc6}},  // -3.0 -> -0.14112000850239362, -0.9899927507080057
    {{0x3ff921fb54442d18}, {0x3ff000004f0d2efe, 0x0000000000000000}},  // 1.5707963267948966 -> 1.0000002944897797, 0.0
    {{0x400921fb54442d18}, {0x0000000000000000, 0xbff000004f0d2efe}},  // 3.141592653589793 -> 0.0, -1.0000002944897797
    {{0x412e848000000000}, {0xbfd6664b2cc6980d, 0x3fedf9dffd12e87e}},  // 1000000.0 -> -0.3499935090316065, 0.9367523138855771
    {{0xc12e848000000000}, {0x3fd6664b2cc6980d, 0x3fedf9dffd0d8e0d}},  // -1000000.0 -> 0.3499935090316065, 0.9367523138466268
};

// ln: x, ln x
const std::vector<DmathRow> ln_rows = {
    {{0x3ff0000000000000}, {0x0000000000000000}},  // 1.0 -> 0.0
    {{0x4000000000000000}, {0x3fe62e42fefa39ef}},  // 2.0 -> 0.6931471805599453
    {{0x4005bf0a8b145769}, {0x3fefffffffe60f4e}},  // 2.718281828459045 -> 0.9999999998112601
    {{0x0000000000000001}, {0xc0874385446d71c3}},  // 5e-324 -> -744.4400719213812
    {{0x0010000000000000}, {0xc086232bdd7abcd2}},  // 2.2250738585072014e-308 -> -708.3964185322641
    {{0x3fe0000000000000}, {0xbfe62e42fefa39ef}},  // 0.5 -> -0.6931471805599453
    {{0x3ff8000000000000}, {0x3fd9f323e89c295c}},  // 1.5 -> 0.4054651042539683
    {{0x3eb0c6f7a0b5ed8d}, {0xc02ba18a998fffa0}},  // 1e-06 -> -13.815510557964274
    {{0x412e848000000000}, {0x402ba18a875eefdf}},  // 1000000.0 -> 13.815510015810956
    {{0x7fefffffffffffff}, {0x40862e42fe62228b}},  // 1.7976931348623157e+308 -> 709.782711760215
};

// atan2: y, x, angle
const std::vector<DmathRow> atan2_rows = {
    {{0x0000000000000000, 0x0000000000000000}, {0x0000000000000000}},  // 0.0, 0.0 -> 0.0
    {{0x8000000000000000, 0x8000000000000000}, {0x0000000000000000}},  // -0.0, -0.0 -> 0.0
    {{0x0000000000000000, 0xbff0000000000000}, {0x400921fb54442d18}},  // 0.0, -1.0 -> 3.141592653589793
    {{0x8000000000000000, 0xbff0000000000000}, {0x400921fb54442d18}},  // -0.0, -1.0 -> 3.141592653589793
    {{0x3ff0000000000000, 0x3ff0000000000000}, {0x3fe921f7d73c9258}},  // 1.0, 1.0 -> 0.7853965
    {{0xbff0000000000000, 0xbff0000000000000}, {0xc002d97d5e750882}},  // -1.0, -1.0 -> -2.356196153589793
    {{0x4000000000000000, 0x3ff0000000000000}, {0x3ff1b6e2d4027e4c}},  // 2.0, 1.0 -> 1.107149913943334
    {{0xc000000000000000, 0x3ff0000000000000}, {0xbff1b6e2d4027e4c}},  // -2.0, 1.0 -> -1.107149913943334
    {{0x3ff0000000000000, 0xc000000000000000}, {0x40056c6f142355b2}},  // 1.0, -2.0 -> 2.6779462407382306
    {{0xbff0000000000000, 0xc000000000000000}, {0xc0056c6f142355b2}},  // -1.0, -2.0 -> -2.6779462407382306
    {{0x3fe0000000000000, 0x4008000000000000}, {0x3fc5238d126434a8}},  // 0.5, 3.0 -> 0.16514743230837792
    {{0xbf50624dd2f1a9fc, 0x408f400000000000}, {0xbeb0c6de9ff8372e}},  // -0.001, 1000.0 -> -9.999772599996674e-07
};

// exp: x, e^x
const std::vector<DmathRow> exp_rows = {
    {{0x0000000000000000}, {0x3ff0000000000000}},  // 0.0 -> 1.0
    {{0x3ff0000000000000}, {0x4005bf0a7ce4f8a0}},  // 1.0 -> 2.718281722772261
    {{0xbff0000000000000}, {0x3fd78b5650733e32}},  // -1.0 -> 0.3678794656416101
    {{0x3fe0000000000000}, {0x3ffa61298f29066c}},  // 0.5 -> 1.648721274585479
    {{0xbfd0000000000000}, {0x3fe8ebefa4fa4fa5}},  // -0.25 -> 0.7788007948133681
    {{0x4024000000000000}, {0x40d5829dc496b9a1}},  // 10.0 -> 22026.465123826292
    {{0x4035000000000000}, {0x41d3a6e1fcc5ba42}},  // 21.0 -> 1318815731.0894933
    {{0xc035000000000000}, {0x3e0a0db0d27a55b4}},  // -21.0 -> 7.582560455872936e-10
    {{0x403e000000000000}, {0x41d3a6e1fcc5ba42}},  // 30.0 -> 1318815731.0894933
    {{0xc03e000000000000}, {0x3e0a0db0d27a55b4}},  // -30.0 -> 7.582560455872936e-10
};
// clang-format on

TEST(Dmath, SinCosMatchesTheReferenceStepsBitForBit) {
    for (const DmathRow& row : sin_cos_rows) {
        const auto [sin, cos] = dmath::sin_cos(arg(row, 0));
        expect_bits(row, {sin, cos});
    }
}

TEST(Dmath, LnMatchesTheReferenceStepsBitForBit) {
    for (const DmathRow& row : ln_rows) expect_bits(row, {dmath::ln(arg(row, 0))});
}

TEST(Dmath, Atan2MatchesTheReferenceStepsBitForBit) {
    for (const DmathRow& row : atan2_rows) expect_bits(row, {dmath::atan2(arg(row, 0), arg(row, 1))});
}

TEST(Dmath, ExpMatchesTheReferenceStepsBitForBit) {
    for (const DmathRow& row : exp_rows) expect_bits(row, {dmath::exp(arg(row, 0))});
}

TEST(Dmath, LnStopsOnValuesThatAreNotPositive) {
    common::PanicCatcher catcher;
    const struct {
        double x;
        const char* message;
    } cases[] = {
        {0.0, "ln of non-positive 0.0000"},
        {-1.0, "ln of non-positive -1.0000"},
        {-1e-300, "ln of non-positive -0.0000"},
        {std::numeric_limits<double>::quiet_NaN(), "ln of non-positive NaN"},
        {-std::numeric_limits<double>::infinity(), "ln of non-positive -inf"},
    };
    for (const auto& c : cases) {
        try {
            dmath::ln(Fixed(c.x));
            ADD_FAILURE() << "ln(" << c.x << ") returned";
        } catch (const common::PanicCaught& caught) {
            EXPECT_STREQ(caught.what(), c.message);
        }
    }
}

TEST(Dmath, NonNumbersPassThroughSinCosAndExpWithoutStopping) {
    const Fixed nan(std::numeric_limits<double>::quiet_NaN());
    const auto [sin, cos] = dmath::sin_cos(nan);
    EXPECT_FALSE(sin == sin);
    EXPECT_FALSE(cos == cos);
    const Fixed e = dmath::exp(nan);
    EXPECT_FALSE(e == e);
}

}  // namespace
}  // namespace game::sim
