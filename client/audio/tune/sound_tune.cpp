#include "client/audio/tune/sound_tune.hpp"

#include <bit>

namespace client::audio {

bool operator!=(const SoundTune& a, const SoundTune& b) {
    const auto x = std::bit_cast<std::array<float, sound_tune_floats>>(a);
    const auto y = std::bit_cast<std::array<float, sound_tune_floats>>(b);
    for (std::size_t i = 0; i < sound_tune_floats; ++i)
        if (x[i] != y[i]) return true;
    return false;
}

}  // namespace client::audio
