// The window's X11 properties on a private X server: a property set over the
// game's own connection reads back from another, and each step's failure
// becomes the sentence the game stops or warns with.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/app/window_hints.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/x_windows.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app::window_hints {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A plain window of the test's own on the display.
std::uint32_t make_window(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_flush(c);
    return window;
}

// The one CARDINAL the property holds; none when it holds anything else.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, std::uint32_t window, const std::string& name) {
    const auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.c_str()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    const auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return value;
}

// The property's 32-bit values, any type; empty when it is not set.
std::vector<std::uint32_t> values(xcb_connection_t* c, std::uint32_t window, const std::string& name) {
    const auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.c_str()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    const auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {first, first + xcb_get_property_value_length(reply.get()) / 4};
}

using testing::game_windows;

TEST(WindowHints, TheGamesWindowCarriesItsIconAndAsksToStayComposited) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    testing::ScopedHome home;
    testing::GameProcess game({"--no-sound", "--no-update", "--resolution", "320x200"},
                              common::testing::source_dir(),
                              {{"RACING_CONFIG_DIR", home.settings().string()},
                               {"HOME", home.home().string()},
                               {"SDL_VIDEODRIVER", "x11"}},
                              home.root());
    // The hint is sent once the graphics are set up, after the machine's line.
    ASSERT_TRUE(game.wait_for_err("this computer: ", std::chrono::seconds(60))) << game.err();
    const Connection c(xcb_connect(nullptr, nullptr));
    ASSERT_EQ(xcb_connection_has_error(c.get()), 0);
    std::vector<std::uint32_t> windows;
    std::vector<std::uint32_t> bypass;
    // The line comes just before the hint: a few tries of 50 ms.
    for (int attempt = 0; attempt < 100 && bypass.empty(); ++attempt) {
        windows = game_windows(c.get());
        if (windows.size() == 1) bypass = values(c.get(), windows.front(), "_NET_WM_BYPASS_COMPOSITOR");
        if (bypass.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(bypass, std::vector<std::uint32_t>{2});
    // _NET_WM_ICON: width, height, then one ARGB value a pixel.
    const std::vector<std::uint32_t> icon = values(c.get(), windows.front(), "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2u + 64u * 64u);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    EXPECT_EQ(icon[2] >> 24, 0u) << "the tile's corner is clear";
    EXPECT_EQ(icon[2 + 32 * 64 + 32] >> 24, 255u) << "its middle opaque";
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(), 0) << game.err();
    EXPECT_EQ(game.err().find("keep compositing"), std::string::npos) << game.err();
}

TEST(WindowHints, APropertySetOverItsOwnConnectionReadsBack) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    const Connection c(xcb_connect(nullptr, nullptr));
    ASSERT_EQ(xcb_connection_has_error(c.get()), 0);
    const std::uint32_t window = make_window(c.get());
    const struct {
        const char* atom;
        std::uint32_t value;
    } hints[] = {
        {"_NET_WM_BYPASS_COMPOSITOR", 2}, {"_NET_WM_USER_TIME", 0}, {"_NET_WM_BYPASS_COMPOSITOR", 1}};
    for (const auto& hint : hints) {
        const auto set = set_cardinal(std::nullopt, window, hint.atom, hint.value);
        ASSERT_TRUE(set.has_value()) << hint.atom << ": " << set.error().text;
        EXPECT_EQ(cardinal(c.get(), window, hint.atom), hint.value) << hint.atom;
    }
}

TEST(WindowHints, EachStepsFailureIsASentence) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    // No X server listens on this display.
    const auto unreachable = set_cardinal(":4093", 1, "_NET_WM_BYPASS_COMPOSITOR", 2);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().step, HintStep::Connect);
    EXPECT_NE(unreachable.error().text.find("display :4093"), std::string::npos) << unreachable.error().text;
    EXPECT_EQ(compositing_warning(unreachable.error()),
              "the window could not ask the desktop to keep compositing it, so a desktop screenshot may come "
              "out black: " +
                  unreachable.error().text);

    // A window that is not there: the server answers the change with an error.
    const auto no_window = set_cardinal(std::nullopt, 0x00c0ffee, "_NET_WM_USER_TIME", 0);
    ASSERT_FALSE(no_window.has_value());
    EXPECT_EQ(no_window.error().step, HintStep::Change);
    EXPECT_EQ(no_window.error().text, "X11 error BadWindow (code 3) in request 18, value 0x00c0ffee");

    const struct {
        HintStep step;
        std::string stop;
    } stops[] = {
        {HintStep::Connect, "the background window cannot reach the X server: why"},
        {HintStep::Intern, "the X server did not name _NET_WM_USER_TIME: why"},
        {HintStep::Change, "the background window could not ask not to be focused: why"},
        {HintStep::Flush, "flush the X connection"},
    };
    for (const auto& s : stops) EXPECT_EQ(unfocused_failure({s.step, "why"}), s.stop);
}

}  // namespace
}  // namespace client::app::window_hints
