#pragma once
// The ambience tables as the build carried them in from data/ambience/.

#include <string_view>

namespace client::audio::ambience::tables {

std::string_view soundscapes_csv();
std::string_view sound_sources_csv();
std::string_view ambience_json();

}  // namespace client::audio::ambience::tables
