#pragma once
// What the game keeps of its sound between steps: the audio output that
// runs the whole mix on its own thread, the music, the announcer and the
// ambience (each with the mix the game steps itself when a scripted run has
// no device), the menu sounds' channel, the sound knobs, and the frames the
// held mixes ran in the last step.

#include <cstdint>
#include <optional>
#include <utility>

#include "client/audio/ambience/game_ambience.hpp"
#include "client/audio/blip.hpp"
#include "client/audio/music/music.hpp"
#include "client/audio/music/music_mix.hpp"
#include "client/audio/output.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/audio/voice/game_voice.hpp"

namespace client::audio {

// The frames each held mix ran in the last step; none for a mix the game
// does not hold.
struct HeldMixSteps {
    std::optional<std::uint32_t> music;
    std::optional<std::uint32_t> voice;
};

struct GameAudio {
    std::optional<AudioOutput> audio_output;
    music::Music music;
    // The music mix the game steps itself: a scenario run without a device.
    std::optional<std::pair<music::MusicLink, music::MusicMix>> own_music;
    voice::GameVoice voice;           // the announcer, its held lines and the own voice mix
    ambience::GameAmbience ambience;  // what is heard around the camera, and the own mix
    // The menu-sound channel of the audio output; none while the game is silent.
    std::optional<blip::Link> menu_sounds;
    SoundTune sound_tune;     // the sound knobs
    HeldMixSteps held_mixes;  // the frames the game's own mixes ran this step
};

}  // namespace client::audio
