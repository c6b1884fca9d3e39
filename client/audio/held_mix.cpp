#include "client/audio/held_mix.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio {

std::uint32_t held_frames(float dt) {
    const double frames = std::floor(MIX_RATE * static_cast<double>(dt));
    if (!(frames > 0.0)) return 0;  // a negative or not-a-number step too
    return static_cast<std::uint32_t>(std::min(frames, 4294967295.0));
}

}  // namespace client::audio
