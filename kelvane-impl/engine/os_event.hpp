#pragma once
// An operating-system event as the window shell hands it to the engine's
// event loop, and on to plug-ins and scripts (by reference, unchanged).
//
// A pass of the shell's loop delivers, in this order: a new-events notice,
// the window and device events that arrived (a mouse motion or button is
// delivered as the raw device event first, then as the window event), a
// redraw request when one was asked for, and the queue-drained notice. The
// first pass also delivers a resume right after its new-events notice.
//
//   if (const auto* window = std::get_if<os_event::Window>(&event.kind))
//       if (std::holds_alternative<os_event::CloseRequested>(window->event)) ...

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <glm/vec2.hpp>

#include "kelvane-ui/widget/input.hpp"

namespace kelvane_impl::engine {

namespace os_event {

enum class ElementState : std::uint8_t { Pressed, Released };

// A key by its place on the keyboard: a code the shell knows by name
// ("KeyA", "Enter", "F10", the names the UI toolkit uses), or the
// platform's own number for a key it cannot name.
struct KeyCode {
    std::string name;
    auto operator<=>(const KeyCode&) const = default;
};
struct NativeKeyCode {
    bool unidentified = false;  // the platform gave no number either
    std::uint32_t code = 0;
    auto operator<=>(const NativeKeyCode&) const = default;
};
using PhysicalKey = std::variant<KeyCode, NativeKeyCode>;

// ---- window events
struct Resized {
    std::uint32_t width = 0;  // px, the inner size
    std::uint32_t height = 0;
};
struct Moved {
    std::int32_t x = 0;  // px, the outer position
    std::int32_t y = 0;
};
struct CloseRequested {};
struct RedrawRequested {};
struct Focused {
    bool focused = false;
};
struct KeyboardInput {
    PhysicalKey key;
    ElementState state = ElementState::Pressed;
    std::string text;  // what the press typed; empty for none
    bool repeat = false;
    bool synthetic = false;
};
struct ModifiersChanged {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;  // the logo key
};
struct CursorMoved {
    glm::dvec2 position{0.0};  // px in the window
};
struct CursorEntered {};
struct CursorLeft {};
struct LineDelta {
    float x = 0.0f;  // lines
    float y = 0.0f;
};
struct PixelDelta {
    double x = 0.0;  // px
    double y = 0.0;
};
struct MouseWheel {
    std::variant<LineDelta, PixelDelta> delta;
};
struct MouseInput {
    kelvane_ui::MouseButton button = kelvane_ui::MouseButton::Left;
    std::uint16_t other = 0;  // the number of a button that is none of the named ones
    ElementState state = ElementState::Pressed;
};
struct Touch {
    kelvane_ui::TouchPhase phase = kelvane_ui::TouchPhase::Started;
    glm::dvec2 location{0.0};  // px
    std::optional<kelvane_ui::Force> force;
    std::uint64_t id = 0;
};

using WindowEventKind =
    std::variant<Resized, Moved, CloseRequested, RedrawRequested, Focused, KeyboardInput, ModifiersChanged,
                 CursorMoved, CursorEntered, CursorLeft, MouseWheel, MouseInput, Touch>;

// ---- device events (raw input, not tied to the window)
struct MouseMotion {
    glm::dvec2 delta{0.0};  // device units
};
struct Button {
    std::uint32_t button = 0;  // the raw button number
    ElementState state = ElementState::Pressed;
};
using DeviceEventKind = std::variant<MouseMotion, Button>;

// ---- the event kinds of the shell's loop
struct NewEvents {};
struct Window {
    WindowEventKind event;
};
struct Device {
    DeviceEventKind event;
};
struct User {};
struct Suspended {};
struct Resumed {};
// Every event of this pass has been delivered.
struct QueueDrained {};
struct LoopExiting {};
struct MemoryWarning {};

}  // namespace os_event

struct OsEvent {
    std::variant<os_event::NewEvents, os_event::Window, os_event::Device, os_event::User, os_event::Suspended,
                 os_event::Resumed, os_event::QueueDrained, os_event::LoopExiting, os_event::MemoryWarning>
        kind;
};

}  // namespace kelvane_impl::engine
