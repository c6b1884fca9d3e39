#pragma once
// Where a room's track may lie. A room names its track by a path that every
// client opens in its own game folder; a client opens only a map under
// data/maps/, named by a relative path without "." or ".." parts, so that a
// room cannot make a game read any other file. The room server holds itself
// to the same rule at start, so that it never serves a track its clients
// would refuse.

#include <string_view>

namespace game::track {

inline constexpr std::string_view ROOM_TRACK_FOLDER = "data/maps/";

// Whether a client opens the room track named `path`.
bool room_track_path(std::string_view path);

}  // namespace game::track
