#pragma once
// The pads' share of the client's update step: the menus' pad keys and the
// controls screen's capture outside play, the rumble pass, and in play the
// pads into the input state followed by the player's discrete actions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/input/pad_play.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace velarkin_client {
class Game;
}

namespace client::input {

// What the client keeps of the pads between update steps.
struct PadKeep {
    std::optional<Capture> capture;  // the controls screen waiting for a pad or wheel binding
    StickRepeat stick;
    PlayPads play;
    bool leaderboard_held = false;
    std::uint64_t tab_scroll = 0;
    bool debug_overlay = false;
    // The wheels the bindings name, kept with the bindings they were read
    // from: the menu asks every step, and reading them parses every binding.
    std::optional<client::settings::ActionMap<std::string>> wheel_binds_read;
    std::vector<std::string> wheels;
};

// The round-trip time is reported to the room this often.
inline constexpr double PING_REPORT_S = 3.0;

// The wheel set-up's ten bindings, in the order it asks for them.
inline constexpr std::size_t WHEEL_SETUP_STEPS = 10;
client::settings::Action wheel_setup_action(std::size_t step);

}  // namespace client::input

namespace client::input {

using velarkin_client::Game;

// Outside play: pad buttons and the stick move the menus, or, while the
// controls screen waits for a pad or wheel binding, the first button or
// axis moved far enough is captured.
void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context);
// Once per step: the run's shaking to the pads that can shake.
void rumble(Game& game, float dt);
// In play: the pads into the input state, the finish menu's and the
// leaderboard's pad keys, then the discrete actions. False when the step
// ends here without the frame tail (paused, or play left).
bool play(Game& game, kelvane_impl::engine::PluginContext& context);
// Every 3 s of the client's clock the round trip goes to the room; the
// clock moves on without a link too.
void report_round_trip(Game& game);

}  // namespace client::input
