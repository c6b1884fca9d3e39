#pragma once
// The two voice tables as the build carried them in from data/voice/.

#include <string_view>

namespace client::audio::voice_table {

std::string_view voice_takes_csv();
std::string_view voice_moments_csv();

}  // namespace client::audio::voice_table
