// The desktop clipboard on a real X server: the text copied is what the
// window system hands the next program that pastes; without SDL's video
// layer there is no clipboard to offer.
#include <gtest/gtest.h>

#include <SDL.h>

#include "client/input/desktop_clipboard.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::input {
namespace {

TEST(DesktopClipboard, CopiedTextIsWhatTheWindowSystemPastes) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::unique_ptr<kelvane_ui::Clipboard> clipboard = desktop_clipboard();
    ASSERT_NE(clipboard, nullptr);
    for (const std::string_view text : {"https://velarkin.test/login?link=abc", "second link & more"}) {
        ASSERT_TRUE(clipboard->set_text(text).has_value()) << text;
        char* pasted = SDL_GetClipboardText();
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(std::string_view(pasted), text);
        SDL_free(pasted);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Another part of the program may still hold the video layer open.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_EQ(desktop_clipboard(), nullptr);
    }
}

}  // namespace
}  // namespace client::input
