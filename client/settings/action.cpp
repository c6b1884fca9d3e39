#include "client/settings/action.hpp"

#include <fmt/format.h>

namespace client::settings {
namespace {

struct ActionRow {
    std::string_view name;
    common::OwnText label;
    std::array<std::string_view, 2> keys;
    std::size_t key_count;
    std::string_view pad;
};

// One row per action, in declared order.
constexpr std::array<ActionRow, ACTION_COUNT> ACTION_ROWS = {{
    {"Throttle", "Throttle", {"KeyW", "ArrowUp"}, 2, "RightTrigger2"},
    {"Brake", "Brake / reverse", {"KeyS", "ArrowDown"}, 2, "LeftTrigger2"},
    {"SteerLeft", "Steer left", {"KeyA", "ArrowLeft"}, 2, "LeftStickX-"},
    {"SteerRight", "Steer right", {"KeyD", "ArrowRight"}, 2, "LeftStickX+"},
    {"ShiftUp", "Shift up", {"KeyE", "ShiftRight"}, 2, "RightTrigger"},
    {"ShiftDown", "Shift down", {"KeyQ", "ControlRight"}, 2, "LeftTrigger"},
    {"Reverse", "Reverse", {"KeyR"}, 1, "East"},
    {"Clutch", "Clutch", {"KeyC"}, 1, ""},
    {"Handbrake", "Handbrake", {"Space"}, 1, "South"},
    {"HalfHandbrake", "Half handbrake", {"KeyX"}, 1, ""},
    {"Respawn", "Respawn", {"Backspace"}, 1, "West"},
    {"Restart", "Restart the run", {"Delete", "Enter"}, 2, "Select"},
    {"Camera", "Next camera", {"KeyV"}, 1, "North"},
    {"DebugOverlay", "Debug overlay", {"F3"}, 1, ""},
    {"Chat", "Chat", {"KeyT"}, 1, ""},
    {"Leaderboard", "Scoreboard", {"Tab"}, 1, ""},
    {"Steer20", "Steer lock 20%", {"Digit1"}, 1, ""},
    {"Steer40", "Steer lock 40%", {"Digit2"}, 1, ""},
    {"Steer60", "Steer lock 60%", {"Digit3"}, 1, ""},
    {"Steer80", "Steer lock 80%", {"Digit4"}, 1, ""},
    {"Steer100", "Steer lock full", {"Digit5"}, 1, ""},
    {"Throttle20", "Throttle cap 20%", {"Digit6"}, 1, ""},
    {"Throttle40", "Throttle cap 40%", {"Digit7"}, 1, ""},
    {"Throttle60", "Throttle cap 60%", {"Digit8"}, 1, ""},
    {"Throttle80", "Throttle cap 80%", {"Digit9"}, 1, ""},
    {"Throttle100", "Throttle cap full", {"Digit0"}, 1, ""},
    {"AssistsPanel", "Replay assists", {"KeyI"}, 1, ""},
    {"FreeCamera", "Free camera", {"KeyM"}, 1, "RightThumb"},
    {"FreeCameraFast", "Free camera faster", {"ShiftLeft"}, 1, "LeftThumb"},
    {"Menu", "Back to the menu", {"Escape"}, 1, "Start"},
    {"NextTrack", "Next track", {"KeyN"}, 1, "DPadRight"},
    {"TunePanel", "Tuning panel (source builds)", {"F10"}, 1, ""},
    {"ChatShown", "Show or hide chat", {"KeyH"}, 1, "DPadUp"},
    {"Mute", "Mute a driver", {"KeyU"}, 1, "DPadLeft"},
}};

constexpr std::array<Action, ACTION_COUNT> make_all_actions() {
    std::array<Action, ACTION_COUNT> out{};
    for (std::size_t i = 0; i < ACTION_COUNT; ++i) out[i] = static_cast<Action>(i);
    return out;
}

constexpr std::array<Action, ACTION_COUNT> ALL_ACTIONS = make_all_actions();

const ActionRow& row_of(Action action) {
    return ACTION_ROWS[index_of(action)];
}

bool starts_with_word(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool ends_with_word(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const std::array<Action, ACTION_COUNT>& all_actions() {
    return ALL_ACTIONS;
}

std::string_view action_name(Action action) {
    return row_of(action).name;
}

common::Result<Action> action_from_name(std::string_view name) {
    for (Action action : ALL_ACTIONS) {
        if (row_of(action).name == name) return action;
    }
    std::string expected;
    for (Action action : ALL_ACTIONS) {
        if (!expected.empty()) expected += ", ";
        expected += fmt::format("`{}`", row_of(action).name);
    }
    return common::fail(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

const common::OwnText& action_label(Action action) {
    return row_of(action).label;
}

std::span<const std::string_view> default_keys(Action action) {
    const ActionRow& row = row_of(action);
    return std::span<const std::string_view>(row.keys.data(), row.key_count);
}

std::string_view default_pad_bind(Action action) {
    return row_of(action).pad;
}

std::string_view default_wheel_bind(Action action) {
    return action == Action::Menu ? "Start" : "";
}

std::string key_label(std::string_view name) {
    if (name.size() < 3) return std::string(name);
    if (starts_with_word(name, "Key")) return std::string(name.substr(3));
    if (name.size() == 3) return std::string(name);
    // "Left" alone is a side with nothing after it: the side word and the
    // space that would have separated it from the rest.
    if (name.size() == 4) return name == "Left" ? std::string("Left ") : std::string(name);
    if (starts_with_word(name, "Digit")) return std::string(name.substr(5));
    if (starts_with_word(name, "Arrow")) return std::string(name.substr(5));
    for (std::string_view side : {std::string_view("Left"), std::string_view("Right")}) {
        if (ends_with_word(name, side))
            return fmt::format("{} {}", side, name.substr(0, name.size() - side.size()));
    }
    return std::string(name);
}

}  // namespace client::settings
