#include "game/wire/wire_input.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using game::sim::CarInput;
using game::wire::WireInput;

WireInput input(std::uint8_t s0, std::uint8_t s1, std::uint8_t flags = 0) {
    return WireInput{{s0, s1, 0, 0, 0, 0, flags}};
}

TEST(WireInput, SteeringIsTheSignedValueOver32767WithMinus32768ReadAsFullLock) {
    const struct {
        std::uint8_t lo, hi;
        double steer;
    } cases[] = {
        {0x00, 0x80, -1.0},  // −32768
        {0x01, 0x80, -1.0},  // −32767
        {0xFF, 0x7F, 1.0},   // 32767
        {0x00, 0x00, 0.0},
        {0x01, 0x00, 1.0 / 32767.0},
        {0xFF, 0xFF, -1.0 / 32767.0},
        {0x00, 0x40, 16384.0 / 32767.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.lo) << " " << int(c.hi));
        EXPECT_EQ(input(c.lo, c.hi).decode().steer.to_f64(), c.steer);
    }
    // Every value stays within full lock and keeps its order.
    double previous = -1.0;
    for (int v = -32768; v <= 32767; ++v) {
        const auto bits = static_cast<std::uint16_t>(v);
        const double steer = input(bits & 0xFF, bits >> 8).decode().steer.to_f64();
        ASSERT_GE(steer, previous);
        ASSERT_LE(steer, 1.0);
        previous = steer;
    }
}

TEST(WireInput, AxesAreTheirBytesOver255InOrder) {
    const CarInput decoded = WireInput{{0, 0, 255, 0, 51, 128, 0}}.decode();
    EXPECT_EQ(decoded.throttle.to_f64(), 1.0);
    EXPECT_EQ(decoded.brake.to_f64(), 0.0);
    EXPECT_EQ(decoded.clutch.to_f64(), 51.0 / 255.0);
    EXPECT_EQ(decoded.handbrake.to_f64(), 128.0 / 255.0);
    EXPECT_EQ(WireInput{}.decode(), CarInput{});
}

TEST(WireInput, FlagBitsOneToFiveAreTheFiveFlags) {
    const struct {
        std::uint8_t flags;
        bool shift_up, shift_down, respawn, restart, to_start;
    } cases[] = {
        {0x01, false, false, false, false, false}, {0x3E, true, true, true, true, true},
        {0xC0, false, false, false, false, false}, {0x10, false, false, false, true, false},
        {0x02, true, false, false, false, false},  {0x04, false, true, false, false, false},
        {0x08, false, false, true, false, false},  {0x20, false, false, false, false, true},
        {0xFF, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flags));
        const CarInput d = input(0, 0, c.flags).decode();
        EXPECT_EQ(d.shift_up, c.shift_up);
        EXPECT_EQ(d.shift_down, c.shift_down);
        EXPECT_EQ(d.respawn, c.respawn);
        EXPECT_EQ(d.restart, c.restart);
        EXPECT_EQ(d.to_start, c.to_start);
    }
}

TEST(WireInput, TravelsAsItsSevenBytesWithNoCount) {
    const WireInput sent{{1, 2, 3, 4, 5, 6, 7}};
    game::wire::Writer w;
    encode(w, sent);
    ASSERT_EQ(w.size(), 7u);
    game::wire::Reader r(w.written());
    WireInput received;
    decode(r, received);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(received, sent);
}

}  // namespace
