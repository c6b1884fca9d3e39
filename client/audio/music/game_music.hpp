#pragma once
// The music's part of the game's update step as the audio folder keeps it:
// the race reaction from the run's music cues (handed to the audio output
// with the step's other levels), or the game's own mix run for the step.
//
//   const client::audio::MusicReaction shape = music::reaction(facts, tune);
//   const float peak = music::hold_block(mix, n, shape, tune); // the own mix

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "client/audio/music/music.hpp"
#include "client/audio/music/music_mix.hpp"
#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::audio::music {

// What the music hears of the drive: during the player's live run its cues
// (muffle, kick, the countdown's rise, the speed's lift, the engine pump);
// outside it the pause's muffle and dip, or nothing while the menu song
// plays; nothing at all with the music's effects switched off.
struct ReactionFacts {
    bool effects_on = true;
    bool live_run = false;
    bool menu_song = false;
    float muffle = 0, kick = 0, rise = 0;
    float speed_kmh = 0;
};
client::audio::MusicReaction reaction(const ReactionFacts& facts, const client::audio::SoundTune& tune);

// The music's own mix held by the game (a scenario run without a device).
using OwnMusic = std::pair<MusicLink, MusicMix>;

// The sender the music goes through: the output's, else the own mix's;
// none without any mix.
const MusicLink* link(const client::audio::AudioOutput* output, const std::optional<OwnMusic>& own);

// The own mix runs `frames` frames shaped so; the loudest absolute sample
// of them (a not-a-number sample leaves the peak as it was).
float hold_block(MusicMix& mix, std::uint32_t frames, const client::audio::MusicReaction& shape,
                 const client::audio::SoundTune& tune);

// The song a mix plays by its id, as the playlist names it; none when the
// music sent no such song.
struct SongPlayed {
    std::string_view title;
    bool menu_song = false;
};
std::optional<SongPlayed> song_played(const Music& music, std::uint64_t id);

}  // namespace client::audio::music
