#pragma once
// The engine's window shell over SDL2. One pass of its loop delivers a
// new-events notice (the first pass follows it with a resume), then every
// SDL event waiting, translated (os_event.hpp): a mouse motion or button as
// the raw device event and then the window event, typed text joined to the
// key press it follows (text that follows no press comes as the press and
// release of a key the platform cannot name), a modifiers change (from SDL's own modifier state)
// ahead of the key that changed it, resizes as the drawable size; then a
// redraw request when one was asked for, then queue drained. After an exit
// request the pass ends, a loop-exiting event follows and `run` returns.
// SDL's headers stay in the .cpp.

#include <expected>
#include <memory>
#include <string>

#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::engine {

// Starts SDL's video and event subsystems; the error is SDL's text, or a
// sentence saying there is no window system when neither DISPLAY nor
// WAYLAND_DISPLAY is set (or SDL could find only its invisible stand-ins)
// and no SDL_VIDEODRIVER names a driver.
std::expected<std::unique_ptr<EventLoop>, std::string> make_sdl_event_loop();

// The engine's view of a window `GlGraphicsServer` opened (an SDL_Window*),
// whose redraw requests go to `loop`. The window stays the server's: this
// only hides it when dropped, and the server closes it.
std::unique_ptr<Window> make_sdl_window(void* sdl_window, ActiveLoop& loop);

// The window shell's name of an SDL scan code ("KeyA", "Digit1", "Enter"),
// empty for a key it has no name for.
std::string key_code_name(int scancode);

}  // namespace kelvane_impl::engine
