// The window shell's own loop over SDL on the test display: what a pass
// makes of the key and text events SDL queues.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using os_event::ElementState;
using os_event::KeyboardInput;

SDL_Event sdl_key_down(SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event sdl_text(const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
    return e;
}

// The keyboard inputs of the first pass, with the events `queued` pushed
// into SDL's queue before it.
std::vector<KeyboardInput> first_sdl_pass(const std::vector<SDL_Event>& queued) {
    auto loop = make_sdl_event_loop();
    EXPECT_TRUE(loop.has_value()) << loop.error();
    if (!loop) return {};
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (SDL_Event e : queued) EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    std::vector<KeyboardInput> keys;
    (*loop)->run([&](OsEvent event, ActiveLoop& active) {
        if (const auto* window = std::get_if<os_event::Window>(&event.kind))
            if (const auto* key = std::get_if<KeyboardInput>(&window->event)) keys.push_back(*key);
        if (std::holds_alternative<os_event::QueueDrained>(event.kind)) active.exit();
    });
    return keys;
}

// X reports a letter its keyboard map has no key for (an "é" typed on an
// English map) as text alone: SDL makes no key press of it. Such text still
// reaches the game, on a key the platform cannot name, pressed and let go;
// text that follows a key press stays that press's.
TEST(SdlShell, TextWithoutAKeyPressComesOnAnUnnamedKeyAndTextAfterAPressStaysItsOwn) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    const std::vector<KeyboardInput> keys = first_sdl_pass(
        {sdl_key_down(SDL_SCANCODE_A), sdl_text("a"), sdl_text("\u00e9"), sdl_key_down(SDL_SCANCODE_B)});
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, os_event::PhysicalKey{os_event::KeyCode{"KeyA"}});
    EXPECT_EQ(keys[0].text, "a");

    const os_event::PhysicalKey unnamed = os_event::NativeKeyCode{true, 0};
    EXPECT_EQ(keys[1].key, unnamed);
    EXPECT_EQ(keys[1].state, ElementState::Pressed);
    EXPECT_EQ(keys[1].text, "\u00e9");
    EXPECT_EQ(keys[2].key, unnamed);
    EXPECT_EQ(keys[2].state, ElementState::Released);
    EXPECT_EQ(keys[2].text, "");

    EXPECT_EQ(keys[3].key, os_event::PhysicalKey{os_event::KeyCode{"KeyB"}});
    EXPECT_EQ(keys[3].text, "");
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
