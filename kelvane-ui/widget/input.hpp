#pragma once
// The input form of the toolkit: what the engine's event loop translates
// window events into before every user interface processes them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <glm/vec2.hpp>

namespace kelvane_ui {

enum class ButtonState : std::uint8_t { Pressed, Released };

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// A key by the window shell's name for it ("KeyA", "Enter", "F10").
struct KeyCode {
    std::string name;
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };

struct CalibratedForce {
    double force = 0.0;
    double max_possible_force = 0.0;
    std::optional<double> altitude_angle;
};
struct NormalizedForce {
    double value = 0.0;
};
using Force = std::variant<CalibratedForce, NormalizedForce>;

namespace os_event {

struct MouseInput {
    MouseButton button = MouseButton::Left;
    std::uint16_t other = 0;  // the number of a button that is none of the named ones
    ButtonState state = ButtonState::Pressed;
};
struct CursorMoved {
    glm::vec2 position{0.0f};
};
struct KeyboardInput {
    KeyCode key;
    ButtonState state = ButtonState::Pressed;
    std::string text;  // what the key typed; empty when nothing
};
struct KeyboardModifiers {
    bool alt = false;
    bool shift = false;
    bool control = false;
    bool system = false;
};
struct MouseWheel {
    glm::vec2 amount{0.0f};
};
struct Touch {
    TouchPhase phase = TouchPhase::Started;
    glm::vec2 location{0.0f};
    std::optional<Force> force;
    std::uint64_t id = 0;
};

}  // namespace os_event

using OsEvent = std::variant<os_event::MouseInput, os_event::CursorMoved, os_event::KeyboardInput,
                             os_event::KeyboardModifiers, os_event::MouseWheel, os_event::Touch>;

}  // namespace kelvane_ui
