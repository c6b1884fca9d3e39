#pragma once
// The window shell as the engine sees it: an event loop that calls one
// handler for every event (os_event.hpp) until it is asked to exit, the
// active loop the handler is given with each event, and the window the
// graphics context opens. SDL2 is the engine's shell (sdl_shell.hpp); tests
// hand in a scripted one.
//
// What callers may rely on:
// - The handler runs on the thread that called `run`, never re-entered.
// - After `exit` the loop delivers what it still has of the current pass,
//   then a loop-exiting event, and `run` returns.
// - `Window::request_redraw` makes the loop deliver one redraw request in
//   its next pass, however many times it was asked.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-impl/engine/os_event.hpp"

namespace kelvane_impl::engine {

using kelvane_graphics_gl::WindowAttributes;
using kelvane_graphics_gl::WindowPosition;
using kelvane_graphics_gl::WindowSize;

// The loop that is running, as the handler is given it.
class ActiveLoop {
public:
    virtual ~ActiveLoop() = default;
    // After a pass, start the next at once instead of waiting for events.
    virtual void set_poll() = 0;
    virtual void exit() = 0;
    virtual bool exiting() const = 0;
    // One redraw request in the next pass (what a window's request asks).
    virtual void request_redraw() = 0;

protected:
    ActiveLoop() = default;
    ActiveLoop(const ActiveLoop&) = default;
    ActiveLoop& operator=(const ActiveLoop&) = default;
};

// The window of the graphics context.
class Window {
public:
    virtual ~Window() = default;
    virtual WindowSize inner_size() const = 0;  // px
    // None where the window system does not tell.
    virtual std::optional<WindowPosition> outer_position() const = 0;
    virtual bool is_resizable() const = 0;
    virtual std::string title() const = 0;
    virtual bool is_maximized() const = 0;
    // None when the window system cannot tell.
    virtual std::optional<bool> is_visible() const = 0;
    virtual bool is_decorated() const = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void request_redraw() = 0;
    // A frame is about to be presented (Wayland asks its compositor for a
    // frame callback here; elsewhere nothing).
    virtual void pre_present_notify() {}
    // Shows or hides the mouse pointer over the window; a window system
    // without a pointer ignores it.
    virtual void set_pointer_visible(bool) {}

protected:
    Window() = default;
    Window(const Window&) = default;
    Window& operator=(const Window&) = default;
};

using EventHandler = std::function<void(OsEvent event, ActiveLoop& loop)>;

class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void run(const EventHandler& handler) = 0;

protected:
    EventLoop() = default;
    EventLoop(const EventLoop&) = default;
    EventLoop& operator=(const EventLoop&) = default;
};

}  // namespace kelvane_impl::engine
