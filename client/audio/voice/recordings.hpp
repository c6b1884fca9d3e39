#pragma once
// The 90 recordings as the build carried them in from data/voice/<file>.ogg
// (cmake/embed_text.py makes one source a file).

#include <cstdint>
#include <span>
#include <string_view>

#include "client/audio/voice/line.hpp"

namespace client::audio::voice {

namespace recordings {
#define VELARKIN_VOICE_RECORDING(variant, file) std::string_view ogg_##file();
VELARKIN_VOICE_LINES(VELARKIN_VOICE_RECORDING)
#undef VELARKIN_VOICE_RECORDING
}  // namespace recordings

// The Ogg Vorbis bytes of a line's recording.
std::span<const std::uint8_t> recording(Line line);

}  // namespace client::audio::voice
