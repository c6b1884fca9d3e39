#include "game/sim/controls/controls.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using game::sim::Controls;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::int16_t steering_of(const Controls& c) {
    const auto bytes = c.to_wire().bytes;
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

TEST(ControlsToWire, SteeringIsClampedScaledAndRoundedAwayFromZero) {
    const struct {
        float steer;
        std::int16_t packed;
    } cases[] = {
        {1.2f, 32767},
        {-1.2f, -32767},
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16384},
        {-0.5f, -16384},
        {0.0f, 0},
        {-0.0f, 0},
        {nan, 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32767},
        {1.0f / 32767.0f, 1},  // a hair of lock still turns the wheels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "steer " << c.steer);
        EXPECT_EQ(steering_of(Controls{.steer = c.steer}), c.packed);
    }
}

TEST(ControlsToWire, EachAxisIsItsValueTimes255InItsOwnByte) {
    const struct {
        float axis;
        std::uint8_t packed;
    } cases[] = {
        {1.0f, 255},
        {1.0001f, 255},
        {1000.0f, 255},
        {0.002f, 1},   // 0.51 rounds up
        {0.0019f, 0},  // 0.4845 rounds down
        {-0.3f, 0},
        {0.5f, 128},
        {0.0f, 0},
        {nan, 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis);
        // One axis at a time, so a value landing in the wrong byte shows.
        EXPECT_EQ(Controls{.throttle = c.axis}.to_wire().bytes,
                  (std::array<std::uint8_t, 7>{0, 0, c.packed, 0, 0, 0, 0}));
        EXPECT_EQ(Controls{.brake = c.axis}.to_wire().bytes,
                  (std::array<std::uint8_t, 7>{0, 0, 0, c.packed, 0, 0, 0}));
        EXPECT_EQ(Controls{.clutch = c.axis}.to_wire().bytes,
                  (std::array<std::uint8_t, 7>{0, 0, 0, 0, c.packed, 0, 0}));
        EXPECT_EQ(Controls{.handbrake = c.axis}.to_wire().bytes,
                  (std::array<std::uint8_t, 7>{0, 0, 0, 0, 0, c.packed, 0}));
    }
}

TEST(ControlsToWire, FlagsTakeBitsOneToFourAndLeaveTheOthersClear) {
    const struct {
        Controls controls;
        std::uint8_t flags;
    } cases[] = {
        {Controls{}, 0x00},
        {Controls{.shift_up = true}, 0x02},
        {Controls{.shift_down = true}, 0x04},
        {Controls{.flag_3 = true}, 0x08},
        {Controls{.flag_4 = true}, 0x10},
        {Controls{.shift_up = true, .shift_down = true, .flag_3 = true, .flag_4 = true}, 0x1E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        const std::uint8_t packed = c.controls.to_wire().bytes[6];
        EXPECT_EQ(packed, c.flags);
        EXPECT_EQ(packed & 0x21, 0) << "bits 0 and 5 must stay clear";
    }
}

TEST(ControlsToWire, DecodingGivesBackWhatThePackedBytesMean) {
    const Controls controls{.steer = -0.25f,
                            .throttle = 1.0f,
                            .brake = 0.2f,
                            .clutch = 0.0f,
                            .handbrake = 0.6f,
                            .shift_up = false,
                            .shift_down = true,
                            .flag_3 = true,
                            .flag_4 = false};
    const auto decoded = controls.to_wire().decode();
    EXPECT_EQ(decoded.steer.to_f64(), -8192.0 / 32767.0);  // −8191.75 to the nearest whole number
    EXPECT_EQ(decoded.throttle.to_f64(), 1.0);
    EXPECT_EQ(decoded.brake.to_f64(), 51.0 / 255.0);
    EXPECT_EQ(decoded.clutch.to_f64(), 0.0);
    EXPECT_EQ(decoded.handbrake.to_f64(), 153.0 / 255.0);
    EXPECT_FALSE(decoded.shift_up);
    EXPECT_TRUE(decoded.shift_down);
    EXPECT_TRUE(decoded.respawn);
    EXPECT_FALSE(decoded.restart);
    EXPECT_FALSE(decoded.to_start);
}

}  // namespace
