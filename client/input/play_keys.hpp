#pragma once
// Three keys of play the update takes itself: the room chat shown or hidden
// for the rest of the run, muting the driver picked on the leaderboard, and
// the replay's assists panel.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarkin_client {
class Game;
}

namespace client::input {

using velarkin_client::Game;

// Mutes the name, or unmutes it (its first entry) when it is muted; answers
// the log line.
std::string toggle_mute(std::vector<std::string>& muted, std::string_view name);

// ChatShown, Mute and AssistsPanel, each when pressed, in that order.
void play_keys(Game& game);

}  // namespace client::input
