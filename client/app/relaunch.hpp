#pragma once
// The self-updater's new build in place: the game writes what it holds and
// starts it, and this one ends.
//
//   if (auto root = game.account_records.pump_updater(app::idle_in_menu(game.state, backdrop)))
//       app::relaunch_into(game, *root);

#include <filesystem>
#include <optional>

#include "client/app/game_fwd.hpp"
#include "client/session/backdrop_side.hpp"

namespace client::app {

enum class GameState : std::uint8_t;

// The main menu with no run of the player's own: no session (no `backdrop`),
// or only the backdrop.
bool idle_in_menu(GameState state, const client::session::BackdropSide* backdrop);

// The settings and the tuning overrides still waiting are written, then the
// build in `root` starts and this process ends; when it cannot start, the
// update has failed with the reason.
void relaunch_into(Game& game, const std::filesystem::path& root);

}  // namespace client::app
