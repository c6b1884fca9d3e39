#pragma once
// The player's own files and folders that the command line names (a map to
// host, a replay, a ghost, the files a one-shot job reads or writes, the
// harness's runs, the tuning file, the debug pictures' folder), each taken
// against the folder the game was started in and put in the one form the
// host, the disk access and the readers all take it in. An installed game
// changes into its own folder before it reads the command line, so a
// relative path typed elsewhere still names the file the player meant.

#include <filesystem>
#include <optional>

#include "client/app/start/config.hpp"

namespace client::app::start {

// Every path field of `config` taken against `started_in`, the working
// folder before the game changed into its own (none when it could not be
// read: the paths are then taken against the game's folder). The map to
// host, the replay and the ghost come out in their normal form (see
// `client::content::normal_player_path`); the others keep the player's
// spelling, set in `started_in` when they are relative and typed elsewhere.
void take_player_paths(ClientConfig& config, const std::optional<std::filesystem::path>& started_in);

}  // namespace client::app::start
