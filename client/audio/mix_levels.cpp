#include "client/audio/mix_levels.hpp"

#include <algorithm>

namespace client::audio {

MixGains mix_gains(const GainFacts& facts) {
    const bool silenced =
        !facts.scenario && facts.mute_in_background && !facts.focused && !facts.background_window;
    const float master = silenced ? 0.0f : facts.master_volume;
    return {std::max(master * facts.music_volume, 0.0f), std::max(master * facts.voice_volume, 0.0f),
            std::max(master * facts.ambience_volume, 0.0f)};
}

void write_hand_off(AudioParams& p, const HandOff& h) {
    if (h.loading) {
        // Nothing of the last track's car may sound over the loading screen.
        p.rpm = p.effective_throttle = p.throttle_input = p.squeal = p.scrape = p.slip_speed = p.speed = 0.0f;
        p.impact = p.landing = p.landing_sing = p.knock = 0.0f;
        p.remote_rpm = {};
        p.remote_near = {};
        p.rumble = p.wash = p.ski_hiss = p.ski_edge = p.ski_grind = p.mud = 0.0f;
        for (SourceCue& slot : p.ambience_scene) slot = SourceCue{};
        p.idle_rpm = 2300.0f;
        p.limiter_rpm = 20000.0f;
        p.limiter_active = false;
        p.finished = false;
        p.airborne = false;
        p.clutch_locked = true;
    }
    p.muted = h.car_silent;
    p.music_level = h.gains.music;
    p.voice_level = h.gains.voice;
    p.ambience_level = h.ambience_level;
    p.ambience_share = h.stadium_nearness;
    p.music_shape = h.music_shape;
    p.ambience_scene = h.ambience;
}

}  // namespace client::audio
