#pragma once
// The text of data/music/playlist.json, built into the program.

#include <string_view>

namespace client::audio::music {

std::string_view playlist_json();

}  // namespace client::audio::music
