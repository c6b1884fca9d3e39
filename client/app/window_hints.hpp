#pragma once
// The two X11 window properties the game sets once its window exists, each
// over an X connection of its own that is closed before the call returns:
//   _NET_WM_USER_TIME 0         a background window asks not to be focused
//                               when it is shown
//   _NET_WM_BYPASS_COMPOSITOR 2 the compositor keeps compositing the window,
//                               so that a desktop screenshot shows it
// On Wayland there is no X window, and nothing is sent.
//
//   if (auto id = window_hints::x11_window(sdl_window))
//       if (auto set = window_hints::set_cardinal(std::nullopt, *id, "_NET_WM_BYPASS_COMPOSITOR", 2); !set)
//           warn(set.error().text);

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace client::app::window_hints {

// The step of `set_cardinal` that failed.
enum class HintStep : std::uint8_t { Connect, Intern, Change, Flush };

struct HintError {
    HintStep step = HintStep::Connect;
    // The connection's failure ("the X server cannot be reached on display
    // :99"), or an error reply of the server ("X11 error BadWindow (code 3)
    // in request 18, value 0x00c0ffee").
    std::string text;
};

// The X11 id of an SDL window (an SDL_Window*); none for a window of another
// window system.
std::optional<std::uint32_t> x11_window(void* sdl_window);

// Sets the property `atom` of `window` to the one 32-bit CARDINAL `value`
// (replacing what it held) on the display named (none: the one $DISPLAY
// names): connect, intern the atom, change the property checked, flush.
std::expected<void, HintError> set_cardinal(const std::optional<std::string>& display, std::uint32_t window,
                                            std::string_view atom, std::uint32_t value);

// The sentence a background window's failed _NET_WM_USER_TIME stops the
// game with: "the background window cannot reach the X server: {}", "the X
// server did not name _NET_WM_USER_TIME: {}", "the background window could
// not ask not to be focused: {}" or "flush the X connection".
std::string unfocused_failure(const HintError& error);

// The warning of a failed _NET_WM_BYPASS_COMPOSITOR: "the window could not
// ask the desktop to keep compositing it, so a desktop screenshot may come
// out black: {}".
std::string compositing_warning(const HintError& error);

}  // namespace client::app::window_hints
