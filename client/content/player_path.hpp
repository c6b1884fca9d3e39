#pragma once
// A path the player gives on the command line (a map to host, a replay, a
// ghost, a map to look at), in the one form every part of the game takes it
// in: made absolute against the working folder, its "." and ".." parts
// resolved by their text (links are left as the system has them, so a link
// the player made means what it means in the shell), and then relative to
// the working folder when it lies below it, else absolute. Two spellings of
// the same file (data/../data/maps/x/map.glb, <game>/data/maps/x/map.glb)
// give the same path, and a path that leads out of the working folder
// (../tracks/x/map.glb) is absolute, which the client's disk access reads
// where it lies.

#include <filesystem>

namespace client::content {

// `given` in its normal form against `working` (an absolute folder).
std::filesystem::path normal_player_path(const std::filesystem::path& given,
                                         const std::filesystem::path& working);

// The same against the process's working folder; `given` unchanged when the
// working folder cannot be read.
std::filesystem::path normal_player_path(const std::filesystem::path& given);

}  // namespace client::content
