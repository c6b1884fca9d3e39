#pragma once
// The driver's input as the client keeps it between ticks: the actions held
// and freshly pressed by keys and pads, the analog readings of a gamepad or
// wheel, the mouse's drag and scroll for the free camera, the steering and
// throttle presets, the assists in force through the run, and the shaper's
// running state.
//
//   state.key(settings, "KeyW", true);                 // from a window event
//   Controls c = state.sample(settings, params, run, hold);  // once per tick
//
// Held and pressed are kept apart: a press stays until something takes it
// (the tick's sampling, the menus, the update step), so a tap shorter than a
// tick is never lost.

#include <cstddef>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "client/input/action_set.hpp"
#include "client/menu/menu.hpp"
#include "client/settings/game_settings.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/sim/controls/shaper.hpp"

namespace client::input {

using client::settings::Action;

struct InputState {
    game::race::Assists assist_changes;
    ActionSet held;
    ActionSet pressed;
    // The actions the pads held at the last poll, to tell presses from holds.
    ActionSet pad_actions;
    // Menu keys from pad buttons in play, for the finish menu; taken once
    // per update step.
    std::vector<client::menu::MenuKey> pad_menu_keys;
    glm::vec2 look{0.0f};  // right stick, after the dead zone
    glm::vec2 drag{0.0f};  // mouse motion while a button is held in play
    game::sim::controls::Shaper shaper;
    float steer_lock = 1.0f;
    float throttle_cap = 1.0f;
    float pad_steer = 0.0f;  // -1..1
    float pad_throttle = 0.0f;
    float pad_brake = 0.0f;
    float pad_clutch = 0.0f;
    float pad_handbrake = 0.0f;
    float stick_forward = 0.0f;
    std::uint32_t mouse_buttons = 0;
    float scroll = 0.0f;  // lines
    bool analog_active = false;
    bool analog_is_wheel = false;

    // What the last tick's sampling shaped with, so that a tick whose
    // settings and presets are the same bits passes the same shaping on and
    // appends nothing without building or comparing an assist change (the
    // usual tick: up to 40 a drawn frame). `changes` is how many entries
    // `assist_changes` held then, and `exact` that none of the assists was
    // a value that is not a number (which never equals the last entry).
    struct LastShaping {
        game::sim::controls::ShaperSettings shaping;
        float throttle_cap = 0.0f;
        float steer_lock = 0.0f;
        std::size_t changes = 0;
        bool exact = false;
    };
    LastShaping last_shaping;
    // The held driving keys' flags as the last tick read them from `held`
    // (the eight held flags of the raw input), kept while `held` is the same.
    struct LastHeld {
        ActionSet held;
        game::sim::controls::RawInput flags;
        bool read = false;
    };
    LastHeld last_held;

    // The actions bound to the key, in action order; a press holds and
    // presses each, a release lets go of each (a press not yet taken stays).
    std::vector<Action> key(const client::settings::GameSettings& settings, std::string_view name, bool down);

    bool take(Action action) { return pressed.take(action); }
    bool is_held(Action action) const { return held.contains(action); }
    // A one-shot press for scripted walks: pressed, not held.
    void press_action(Action action);

    // The window lost focus: nothing stays held down, no press waits, the
    // pads' last set is forgotten (so a button held across it counts again
    // once pressed), and the mouse lets go.
    void focus_lost();

    // A track left: nothing of play stays held into the menu, no press
    // waits, the pads' throttle drops back to the keys, and the look and the
    // drag stop.
    void let_go();

    // A mouse button in play; the count never goes below 0.
    void mouse_button(bool down);

    // One tick's controls: the presets and one-shot presses taken, the held
    // actions and analog readings shaped. While `hold` is set the shaper gets
    // a released input, so every control comes to rest. Appends an assist
    // change when the assists in force differ from the last one kept.
    game::sim::Controls sample(const client::settings::GameSettings& settings,
                               const game::sim::car::CarParams& params, const game::race::RunState& run,
                               bool hold);

private:
    // The shaping from the settings, and an assist change appended when the
    // assists differ from the last one kept; remembered as `last_shaping`.
    void keep_assists(const client::settings::GameSettings& settings, const game::race::RunState& run);
    // The held flags from `held`, remembered as `last_held`.
    void read_held();
};

// The shaper's settings as the player set them.
game::sim::controls::ShaperSettings shaper_settings(const client::settings::GameSettings& settings);

}  // namespace client::input
