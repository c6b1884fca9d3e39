#pragma once
// Stand-ins for neighbours that are not built yet; each is replaced by the
// real one when it lands.

#include <cstddef>
#include <cstdint>

namespace audio::seam {

// The mixes that run beside the car on the audio thread and are built
// elsewhere (music, ambience, voice, bumpers, blips, booms, flippers): silent
// until they land. Each takes its block start and gives frames of zeros.
struct SilentStereo {
    float left = 0, right = 0;
};
struct SilentMix {
    void begin_block() {}
    SilentStereo frame() { return {}; }
    float mono() { return 0.0f; }
};

// A stand-in tone the tests use to tell the fade of the car from the mixes
// that keep playing: a quiet 440 Hz sine on the centre channel when enabled.
struct StandInTone {
    bool on = false;
    float phase = 0;
    float frame(float fs) {
        if (!on) return 0.0f;
        phase += 440.0f / fs;
        if (phase >= 1.0f) phase -= 1.0f;
        return 0.1f * __builtin_sinf(6.2831853f * phase);
    }
};

}  // namespace audio::seam
