#pragma once
// The actions a key, a gamepad control or a wheel control can trigger, in
// their fixed order (the order of sampling, polling, the controls screen and
// the settings file's maps), with the names the settings file writes, the
// labels of the controls screen and the keys and gamepad controls the game
// ships with.

#include "common/own_text.hpp"
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace client::settings {

enum class Action : std::uint8_t {
    Throttle,
    Brake,
    SteerLeft,
    SteerRight,
    ShiftUp,
    ShiftDown,
    Reverse,
    Clutch,
    Handbrake,
    HalfHandbrake,
    Respawn,
    Restart,
    Camera,
    DebugOverlay,
    Chat,
    Leaderboard,
    Steer20,
    Steer40,
    Steer60,
    Steer80,
    Steer100,
    Throttle20,
    Throttle40,
    Throttle60,
    Throttle80,
    Throttle100,
    AssistsPanel,
    FreeCamera,
    FreeCameraFast,
    Menu,
    NextTrack,
    TunePanel,
    ChatShown,
    Mute,
};

inline constexpr std::size_t ACTION_COUNT = 34;

// Every action in declared order.
const std::array<Action, ACTION_COUNT>& all_actions();

inline constexpr std::size_t index_of(Action action) {
    return static_cast<std::size_t>(action);
}

// The name the settings file writes ("Throttle", "SteerLeft").
std::string_view action_name(Action action);

// The action of a name, compared byte for byte; any other text fails with
// "unknown variant `{text}`, expected one of `Throttle`, ..., `Mute`".
common::Result<Action> action_from_name(std::string_view name);

// The label of the action's row on the controls screen ("Brake / reverse").
const common::OwnText& action_label(Action action);

// The keyboard keys bound by default, by the window shell's physical key
// names ("KeyW", "ArrowUp"), in order.
std::span<const std::string_view> default_keys(Action action);

// The gamepad binding text the game ships with, "" for none.
std::string_view default_pad_bind(Action action);

// The wheel binding text the game ships with: "Start" for Menu, else "".
std::string_view default_wheel_bind(Action action);

// The readable label of a key name: "KeyW" gives "W", "ShiftLeft" gives
// "Left Shift", "ArrowLeft" gives "Left", "Space" stays "Space".
std::string key_label(std::string_view name);

}  // namespace client::settings
