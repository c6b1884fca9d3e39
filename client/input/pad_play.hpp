#pragma once
// What the pads and wheels do once per update step, as pure rules over
// readings: the stick's menu keys with their repeat, the menus' keys from
// pad buttons, the controls screen's capture over a burst of events, and
// the driving state's bindings, sticks and choice of device.
//
// SDL stays in gamepads.*; every rule here takes `PadRead`s and `PadEvent`s,
// so tables of fakes exercise them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/input/gamepads.hpp"
#include "client/input/input_state.hpp"
#include "client/input/pads.hpp"
#include "client/menu/menu.hpp"
#include "client/settings/game_settings.hpp"

namespace client::input {

using client::menu::MenuKey;

// A stick pushed past 0.6 gives its key at once; held past 0.35 it repeats
// after 0.4 s and then every 0.11 s.
inline constexpr float STICK_PRESS = 0.6f;
inline constexpr float STICK_HOLD = 0.35f;
inline constexpr float STICK_FIRST_REPEAT_S = 0.4f;
inline constexpr float STICK_REPEAT_S = 0.11f;

// The stick's direction at a threshold: the larger of the two wins, the
// vertical one on a tie. None inside the threshold.
std::optional<MenuKey> stick_direction(float h, float v, float threshold);

// The stick held for menu repeat, shared by the menus and the driving
// state so a stick held across a change of state keeps its direction.
struct StickRepeat {
    std::optional<MenuKey> dir;
    bool locked = false;  // no keys until the stick rests
    float timer = 0.0f;   // s until the next repeat

    // At most one key for this step of `dt` seconds.
    std::optional<MenuKey> step(float h, float v, float dt);
};

// The menus' keys of one burst of events: South is Enter, East and Start
// Escape, West Backspace. `from_wheel` tells whether the last of them came
// from a device named as a wheel.
struct ButtonKeys {
    std::vector<MenuKey> keys;
    bool from_wheel = false;
};
ButtonKeys menu_button_keys(std::span<const PadEvent> events, std::span<const std::string> wheel_names);

// The finish menu's keys of one burst of events in play: South is Enter,
// East Escape; the pads' other buttons drive.
std::vector<MenuKey> play_button_keys(std::span<const PadEvent> events);

// The menu stick: the first device whose D-pad (plus left stick, for a
// device that is not a wheel) is off centre. (0, 0) when there is none.
struct MenuStick {
    float h = 0.0f;
    float v = 0.0f;
    bool wheel = false;
};
MenuStick menu_stick(std::span<const ConnectedPad* const> pads, std::span<const std::string> wheel_names);

// The capture set up afresh: every axis of every connected device seeded
// with its reading now.
Capture fresh_capture(bool for_wheel, std::span<const ConnectedPad* const> pads);

// The first result of a burst of events, taking events until one gives
// it; none when the burst ends without one.
std::optional<Capture::Verdict> watch_capture(Capture& capture, std::span<const PadEvent> events);

// The dead zone of a stick axis: inside it 0, beyond it stretched back to
// full travel; a value that is not a number stays so.
float shape_stick(float v, float deadzone);

// What the driving state keeps of the pads between steps.
struct PlayPads {
    float last_wheel_steer = 0.0f;
    bool wheel_mode = false;
    float dpad_vertical = 0.0f;
    float dpad_vertical_before = 0.0f;
    float menu_h = 0.0f;
    float menu_v = 0.0f;
};

struct PlayPadsOut {
    bool pad_in_use = false;
    bool wheel_in_use = false;
};

// One step of the driving state's pad reading into the input state:
// bindings into held and pressed actions, the pedals and steering, the
// sticks, and which device is in use. `presses` are this step's button
// presses, so a tap between two steps still counts; `hide_chat_toggle`
// keeps ChatShown from holding while the leaderboard or results show.
PlayPadsOut read_play_pads(PlayPads& play, InputState& input, const client::settings::GameSettings& settings,
                           std::span<const ConnectedPad* const> pads, std::span<const PadEvent> presses,
                           bool hide_chat_toggle);

}  // namespace client::input
