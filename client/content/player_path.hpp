#pragma once
// A path the player gives on the command line (a map to host, a replay, a
// ghost, a map to look at), in the one form every part of the game takes it
// in: made absolute against the folder the player typed it in, its "." and
// ".." parts resolved as the system resolves them (a ".." that follows a link
// leaves the folder the link leads to, not the link's own folder; links are
// otherwise left as written, so a link the player made means what it means in
// the shell), and then relative to the game's working folder when it lies
// below it, else absolute. Whether it lies below is asked of the folders as
// the system has them, so a game folder reached through a link still holds
// its own data/maps. Two spellings of the same file
// (data/../data/maps/x/map.glb, <game>/data/maps/x/map.glb) give the same
// path, and a path that leads out of the working folder (../tracks/x/map.glb)
// is absolute, which the client's disk access reads where it lies.

#include <filesystem>

namespace client::content {

// `given`, typed in `started_in`, in its normal form against `working` (both
// absolute folders; the same folder when the game was started in its own).
std::filesystem::path normal_player_path(const std::filesystem::path& given,
                                         const std::filesystem::path& started_in,
                                         const std::filesystem::path& working);

// The same when the player typed it in the working folder itself.
std::filesystem::path normal_player_path(const std::filesystem::path& given,
                                         const std::filesystem::path& working);

// The same against the process's working folder; `given` unchanged when the
// working folder cannot be read.
std::filesystem::path normal_player_path(const std::filesystem::path& given);

}  // namespace client::content
