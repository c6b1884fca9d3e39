// A first start on a software renderer, as a player's weak machine sees it:
// the game describes the computer, picks the low tier and saves it; the
// next start on the same renderer keeps it without picking again.
#include <gtest/gtest.h>

#include <string>

#include "client/settings/game_settings.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app {
namespace {

TEST(GraphicsPick, ASoftwareRendererStartsOnTheLowTierAndKeepsIt) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    client::testing::ScopedHome home;
    const auto start = [&] {
        client::testing::GameProcess game(
            {"--no-sound", "--no-update", "--resolution", "320x200", "--exit-after", "3"},
            common::testing::source_dir(),
            {{"RACING_CONFIG_DIR", home.settings().string()},
             {"HOME", home.home().string()},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"SDL_VIDEODRIVER", "x11"}},
            home.root());
        EXPECT_EQ(game.wait(std::chrono::seconds(40)), 0) << game.err();
        return game.err();
    };

    const std::string first = start();
    EXPECT_NE(first.find("this computer: graphics 'llvmpipe"), std::string::npos) << first;
    EXPECT_NE(first.find("software renderer)"), std::string::npos) << first;
    EXPECT_NE(first.find("graphics picked for this computer: low"), std::string::npos) << first;
    EXPECT_EQ(first.find("[PANIC]"), std::string::npos) << first;
    const client::settings::GameSettings saved = client::settings::GameSettings::load_from(home.settings());
    EXPECT_EQ(saved.graphics_tier, "low");
    EXPECT_TRUE(saved.graphics_gpu.starts_with("llvmpipe")) << saved.graphics_gpu;
    EXPECT_FALSE(saved.pretty_mode);
    EXPECT_FALSE(saved.shadows);
    EXPECT_EQ(saved.resolution, (client::settings::Resolution{1280, 720}));
    EXPECT_EQ(saved.fps_cap, 60u);

    const std::string second = start();
    EXPECT_NE(second.find("this computer: graphics 'llvmpipe"), std::string::npos) << second;
    EXPECT_EQ(second.find("graphics picked for this computer"), std::string::npos) << second;
}

}  // namespace
}  // namespace client::app
