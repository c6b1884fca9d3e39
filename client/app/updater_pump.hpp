#pragma once
// The self-updater's reports drained into its status once per update step,
// and the install started by itself while the player sits in the main menu.
//
//   auto installed = app::take_updater_reports(game.account_records.updater, updater::store_build());
//   if (installed) ... flush what the game holds, then relaunch from *installed
//   else app::install_when_idle(game.account_records.updater, app::may_install_update(game));
//
// The reports come in the order the updater's threads sent them and are all
// handled in the step that finds them.

#include <filesystem>
#include <optional>

#include "client/account/updater/updater.hpp"
#include "client/app/game_fwd.hpp"

namespace client::app {

using client::account::updater::Updater;

// Handles every report now waiting, in order. `store`: a store build, whose
// store installs newer builds, so an offer is only shown. Returns the
// install root when a report said the new build is in place; the reports
// after it wait for the next step (the game is about to end).
std::optional<std::filesystem::path> take_updater_reports(Updater& updater, bool store);

// Whether an offered build may install now: the main menu with no run of
// the player's own (nothing, or only the backdrop), and no run waiting to
// upload, since the relaunch would lose it.
bool may_install_update(const Game& game);

// With an offer and `may_install`, logs it and starts the install.
void install_when_idle(Updater& updater, bool may_install);

}  // namespace client::app
