#include "client/audio/ambience/game_ambience.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/output.hpp"

namespace client::audio::ambience {

namespace {

float eased(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// The source key of a row as the scenario's notes name it: "life/gull".
std::string heard_name(const tables::SourceRow& row) {
    std::string name = row.source;
    std::replace(name.begin(), name.end(), ':', '/');
    return name;
}

}  // namespace

float stadium_nearness(const std::array<float, 3>& camera, const std::optional<StadiumOutline>& stadium,
                       const SoundTune& tune) {
    if (!stadium) return 0.0f;
    const float open = std::max(tune.ambience_stadium_open_m, 1.0f);
    const float dx = std::max({stadium->min_x - camera[0], 0.0f, camera[0] - stadium->max_x});
    const float dz = std::max({stadium->min_z - camera[2], 0.0f, camera[2] - stadium->max_z});
    const float outside = std::sqrt(dx * dx + dz * dz);
    const float above = camera[1] - (stadium->top + tune.ambience_stadium_top_m);
    const float rim = std::clamp((outside - tune.ambience_stadium_rim_m) / open, 0.0f, 1.0f);
    const float high = std::clamp(above / open, 0.0f, 1.0f);
    return (1.0f - eased(rim)) * (1.0f - eased(high));
}

const AmbienceLink* link(const client::audio::AudioOutput* output, const GameAmbience& ambience) {
    if (output) return &output->ambience_link();
    if (ambience.own) return &ambience.own->first;
    return nullptr;
}

AmbienceBlock hold_block(GameAmbience& amb, const std::array<SourceCue, 8>& cues, const SoundTune& tune,
                         float level, float stadium, bool voice_ducking, std::uint32_t n) {
    AmbienceMix& mix = amb.own->second;
    mix.duck = voice_ducking ? 1.0f : 0.0f;
    mix.begin_block(cues, tune, level, stadium);
    double energy = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Frame f = mix.frame();
        energy += (static_cast<double>(f.left) * f.left + static_cast<double>(f.right) * f.right) / 2.0;
    }
    AmbienceBlock block{.energy = energy,
                        .frames = n,
                        .ducking = mix.duck_env(),
                        .shut_in = mix.stadium(),
                        .bed = std::nullopt,
                        .sources = {}};
    if (amb.state.sent) block.bed = AmbienceBed{*amb.state.sent, amb.state.bed_rows};
    for (const auto& cue : cues)
        if (cue.row != 0xFFFF)
            block.sources.push_back({heard_name(amb.state.tables->sources[cue.row]), cue.gain});
    return block;
}

}  // namespace client::audio::ambience
