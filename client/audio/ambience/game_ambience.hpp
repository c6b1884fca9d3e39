#pragma once
// The update step's ambience as the audio folder keeps it: what is heard
// where the camera stands, handed to whoever plays the ambience (the audio
// output's mix through the shared parameters with the step's other levels,
// else the game's own mix in a scenario run without a device, which runs
// here for the step and is measured for the scenario's notes).
//
//   const AmbienceLink* link = ambience::link(output, game_ambience);
//   const auto cues = hear(game_ambience.state, around, listener, link, tune);
//   const HeldBlock block = ambience::hold_block(game_ambience, cues, tune, level, stadium, duck, n);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/map_sounds.hpp"
#include "client/audio/ambience/mix.hpp"
#include "client/audio/ambience/surroundings.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::audio::ambience {

struct GameAmbience {
    Ambience state = Ambience::make("");
    // The mix the game steps itself: a scenario run without a device.
    std::optional<std::pair<AmbienceLink, AmbienceMix>> own;
};

// How far the camera is inside a stadium, 0..1: 1 within its walls and under
// its top, falling to 0 over the open distance past the rim or above the top.
// The update step hands this to the mix as the stadium's nearness.
float stadium_nearness(const std::array<float, 3>& camera, const std::optional<StadiumOutline>& stadium,
                       const SoundTune& tune);

// The sender the ambience goes through: the output's, else the own mix's;
// none without any mix.
const AmbienceLink* link(const client::audio::AudioOutput* output, const GameAmbience& ambience);

// A bed the ambience chose: its scape and its rows of the tables' sources.
struct AmbienceBed {
    tables::Scape scape;
    std::vector<std::size_t> rows;  // into the ambience tables' sources
    bool operator==(const AmbienceBed&) const = default;
};

// One source of the ambience state handed to the mix.
struct SourceHeard {
    std::string name;  // "group/name"
    float level = 0.0f;
};

// One block of the game's own ambience mix, as the update step ran it.
struct AmbienceBlock {
    double energy = 0.0;  // Σ (l² + r²) / 2 over the block
    std::uint32_t frames = 0;
    float ducking = 0.0f;  // under the voice, 0..1
    float shut_in = 0.0f;  // by the stadium's walls, 0..1
    std::optional<AmbienceBed> bed;
    std::vector<SourceHeard> sources;
};

// The own mix runs `frames` frames of the step's cues at `level`, closed in
// by `stadium` and ducked while the voice is heard; what it played.
AmbienceBlock hold_block(GameAmbience& ambience, const std::array<SourceCue, 8>& cues, const SoundTune& tune,
                         float level, float stadium, bool voice_ducking, std::uint32_t frames);

}  // namespace client::audio::ambience
