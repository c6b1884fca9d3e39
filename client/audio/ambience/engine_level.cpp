#include "client/audio/ambience/engine_level.hpp"

#include <cmath>
#include <cstdint>

#include "client/audio/params.hpp"
#include "client/audio/synth/synth.hpp"

namespace client::audio::ambience {

float EngineLevel::idle_rms(float gain, float level) {
    constexpr float rate = 48000;
    client::audio::synth::Synth synth(rate);
    client::audio::AudioParams rest;
    // At 0 rpm the engine would be silent and every ambience too loud for
    // it: the car idles.
    rest.rpm = rest.idle_rpm;
    rest.clutch_locked = true;
    rest.master = 1.0f;
    rest.car_level = level;
    rest.car_near = 1.0f;
    double sum = 0;
    std::uint64_t count = 0;
    for (int block = 0; block < 400; ++block) {
        synth.begin_block(rest);
        for (int i = 0; i < 240; ++i) {
            const float x = synth.sample();
            if (block < 200) continue;
            const double y = static_cast<double>(gain) * x;
            sum += y * y;
            ++count;
        }
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count > 0 ? count : 1)));
}

}  // namespace client::audio::ambience
