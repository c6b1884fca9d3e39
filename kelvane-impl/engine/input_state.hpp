#pragma once
// The engine's keyboard and mouse state, which the window's event loop
// records from every event before plug-ins and scripts see it (so they see
// the state that includes it), and the translation of window events into
// the UI toolkit's input form.
//
// What callers may rely on:
// - `keys_pressed` and `keys_released` hold what went down or up since the
//   fixed step last reset them (`reset_per_step`, with the raw motion); a
//   key pressed, repeated and released within one step is in both, and
//   `keys` says released. Repeat and synthetic marks are not looked at.
// - The raw mouse buttons' pressed and released sets are never emptied.
// - Several raw motions within one step are not summed: the last one stays.
// - A key the shell cannot name is recorded but is not passed on to the
//   user interfaces; nor are resizes, close and redraw requests, focus and
//   the other window events without a UI form.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <glm/vec2.hpp>

#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-ui/widget/input.hpp"

namespace kelvane_impl::engine {

struct InputState {
    std::map<os_event::PhysicalKey, os_event::ElementState> keys;
    std::set<os_event::PhysicalKey> keys_pressed;
    std::set<os_event::PhysicalKey> keys_released;
    std::map<std::uint32_t, os_event::ElementState> mouse_buttons;
    std::set<std::uint32_t> mouse_buttons_pressed;
    std::set<std::uint32_t> mouse_buttons_released;
    glm::vec2 mouse_position{0.0f};  // px in the window
    glm::vec2 mouse_motion{0.0f};    // device units, the last raw motion

    // Keyboard input and cursor moves of the window, raw motion and buttons
    // of the device; every other event changes nothing.
    void record(const OsEvent& event);
    // What the fixed step empties after each step with a window.
    void reset_per_step();
};

// The UI toolkit's form of a window event; none for events it has no form
// for (header comment).
std::optional<kelvane_ui::OsEvent> translate_for_user_interfaces(const os_event::WindowEventKind& event);

}  // namespace kelvane_impl::engine
