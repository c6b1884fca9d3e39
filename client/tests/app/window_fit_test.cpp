// The game's window on a private X server whose screen (1280 x 720) is
// smaller than the size asked for, with no window manager: the window is
// kept within the screen, and a borderless window is the screen's size, so
// the frame drawn at the window's size shows whole.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/x_windows.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::window_fit {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

TEST(WindowFit, AWindowLargerThanTheScreenAndABorderlessOneFillItWhole) {
    auto screen = kelvane_graphics_gl::testing::start_display(1280, 720);
    if (!screen) GTEST_SKIP() << "no display: Xvfb could not be started (" << screen.error() << ")";
    const testing::WindowGeometry whole{0, 0, 1280, 720};
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* settings;
        testing::WindowGeometry expected;
    } cases[] = {
        {"--resolution 1366x768", {"--resolution", "1366x768"}, "{}", whole},
        {"a setting of 1920 x 1080, windowed",
         {},
         R"({"resolution": [1920, 1080], "graphics_auto": false})",
         whole},
        {"borderless, no --resolution", {}, R"({"borderless": true})", whole},
        {"a size that fits stays", {"--resolution", "800x600"}, "{}", {240, 60, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedHome home;
        std::ofstream(home.settings() / "settings.json") << c.settings;
        std::vector<std::string> args{"--no-sound", "--no-update"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testing::GameProcess game(args, common::testing::source_dir(),
                                  {{"RACING_CONFIG_DIR", home.settings().string()},
                                   {"HOME", home.home().string()},
                                   {"DISPLAY", screen->name()},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"SDL_VIDEODRIVER", "x11"}},
                                  home.root());
        // The machine's line comes once the window and its context are up.
        ASSERT_TRUE(game.wait_for_err("this computer: ", std::chrono::seconds(60))) << game.err();
        const std::unique_ptr<xcb_connection_t, Disconnect> x(xcb_connect(screen->name().c_str(), nullptr));
        ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
        const std::vector<std::uint32_t> windows = testing::game_windows(x.get());
        ASSERT_EQ(windows.size(), 1u);
        const auto geometry = testing::window_geometry(x.get(), windows.front());
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(*geometry, c.expected)
            << geometry->width << " x " << geometry->height << " at " << geometry->x << ", " << geometry->y;
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(), 0) << game.err();
    }
}

}  // namespace
}  // namespace client::window_fit
