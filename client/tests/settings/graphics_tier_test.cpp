// Graphics tiers as presets of the four costly settings: naming, matching,
// following the computer, recording a measured tier and resetting.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/settings/graphics_tier.hpp"

namespace client::settings {
namespace {

namespace graphics_tier_test_detail {

GameSettings with_four(bool pretty, bool shadows, Resolution resolution, std::uint32_t cap) {
    GameSettings s;
    s.pretty_mode = pretty;
    s.shadows = shadows;
    s.resolution = resolution;
    s.fps_cap = cap;
    return s;
}

}  // namespace graphics_tier_test_detail

using graphics_tier_test_detail::with_four;

TEST(GraphicsTier, MachineTierReadsOnlyTheThreeExactNames) {
    const struct {
        std::string text;
        std::optional<Tier> tier;
    } cases[] = {{"low", Tier::low},    {"medium", Tier::medium}, {"high", Tier::high},
                 {"", std::nullopt},    {"custom", std::nullopt}, {"High", std::nullopt},
                 {"low ", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(machine_tier(c.text), c.tier) << "'" << c.text << "'";
}

TEST(GraphicsTier, MatchingTierNeedsAllFourOfAPreset) {
    const struct {
        GameSettings settings;
        std::string_view name;
    } cases[] = {
        {with_four(false, false, {1280, 720}, 60), "low"},
        {with_four(true, true, {1600, 900}, 144), "medium"},
        {with_four(true, true, {1600, 900}, 240), "high"},
        {with_four(true, false, {1600, 900}, 240), "custom"},   // pretty without shadows
        {with_four(false, false, {1280, 720}, 144), "custom"},  // low but the cap
        {with_four(true, true, {1920, 1080}, 240), "custom"},   // high but the size
    };
    for (const auto& c : cases) EXPECT_EQ(tier_name(matching_tier(c.settings)), c.name) << c.name;
}

TEST(GraphicsTier, FollowComputerAppliesTheMeasuredTierAndHighWithoutOne) {
    const struct {
        std::string tier;
        std::string_view preset;
    } cases[] = {{"low", "low"}, {"medium", "medium"}, {"high", "high"}, {"", "high"}, {"custom", "high"}};
    for (const auto& c : cases) {
        GameSettings s = with_four(true, false, {800, 600}, 30);
        s.graphics_auto = false;
        s.graphics_tier = c.tier;
        follow_computer(s);
        EXPECT_TRUE(s.graphics_auto) << c.tier;
        EXPECT_EQ(tier_name(matching_tier(s)), c.preset) << c.tier;
    }
}

TEST(GraphicsTier, SetMachineTierMovesTheFourOnlyWhileAutomatic) {
    // A fresh record is automatic at the high preset.
    GameSettings automatic;
    EXPECT_TRUE(set_machine_tier(automatic, Tier::low, "llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(automatic.graphics_tier, "low");
    EXPECT_EQ(automatic.graphics_gpu, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_FALSE(automatic.pretty_mode);
    EXPECT_FALSE(automatic.shadows);
    EXPECT_EQ(automatic.resolution, (Resolution{1280, 720}));
    EXPECT_EQ(automatic.fps_cap, 60u);
    // Already there: nothing changes, so no re-application is asked for.
    EXPECT_FALSE(set_machine_tier(automatic, Tier::low, "other"));
    EXPECT_EQ(automatic.graphics_gpu, "other");
    // high and medium differ in the cap alone.
    GameSettings high;
    EXPECT_TRUE(set_machine_tier(high, Tier::medium, "card"));
    EXPECT_EQ(high.fps_cap, 144u);

    GameSettings manual;
    manual.graphics_auto = false;
    const GameSettings before = manual;
    EXPECT_FALSE(set_machine_tier(manual, Tier::low, "card"));
    EXPECT_EQ(manual.graphics_tier, "low");
    EXPECT_EQ(manual.graphics_gpu, "card");
    manual.graphics_tier = before.graphics_tier;
    manual.graphics_gpu = before.graphics_gpu;
    EXPECT_EQ(manual, before) << "only the measurement is stored";
}

TEST(GraphicsTier, ResetAllKeepsTheNameTheTimeAndTheMeasurement) {
    GameSettings s;
    s.player_name = "Ada";
    s.updated_at = 1'700'000'000;
    s.graphics_tier = "medium";
    s.graphics_gpu = "AMD Radeon Vega 8 Graphics";
    s.graphics_auto = false;
    s.graphics_card = "pci-0000_03_00_0";
    s.master_volume = 0.25f;
    s.binds.clear();
    s.decals.resize(2);
    s.flag = "FR";
    s.muted = {"someone"};
    reset_all(s);

    GameSettings expected;
    expected.player_name = "Ada";
    expected.updated_at = 1'700'000'000;
    expected.graphics_tier = "medium";
    expected.graphics_gpu = "AMD Radeon Vega 8 Graphics";
    expected.fps_cap = 144;  // the medium preset, followed again
    EXPECT_EQ(s, expected);
    EXPECT_TRUE(s.graphics_auto);
}

}  // namespace
}  // namespace client::settings
