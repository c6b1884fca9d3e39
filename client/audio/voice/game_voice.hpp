#pragma once
// The game's side of the announcer as the audio folder keeps it: the voice
// mix's sender (the audio output's, or the game's own mix when a scenario
// runs without a device), the greeting's wait on the main menu, the own
// mix stepped, and the words of the line heard now. `GameAudio`'s hooks call
// these once per update step with the values they read.
//
//   const VoiceLink* link = voice::link(output, game_voice);
//   if (auto said = voice::greet(game_voice, link, facts)) ...;   // on the main menu
//   const voice::HeldVoice held = voice::step_own_mix(game_voice, gain, tune, n, now);

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/audio/announcer/announcer.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::audio::voice {

// What the game keeps of the announcer.
struct GameVoice {
    announcer::Announcer announcer;
    // The mix the game steps itself (a scenario run with --no-sound).
    std::optional<std::pair<VoiceLink, VoiceMix>> own;
    // Takes waiting until something may be said, tagged with their room phase.
    std::vector<announcer::HeldLine> held;
    // Every line the own mix started, with the game's time (scenario checks).
    std::vector<std::pair<Line, double>> heard;
    std::optional<double> menu_entered_at;  // s of `Game::now`, the menu first waiting to greet
    std::optional<double> menu_song_at;     // s of `Game::now`, the menu song first heard
    bool greeting_pending = false;          // the menu greeting is still to be said
};

// The sender the game's orders go through: the output's, else the own
// mix's; none without any mix.
const VoiceLink* link(const client::audio::AudioOutput* output, const GameVoice& voice);

// Lines sent to be said in order, in place of what was waiting; nothing
// without a sender.
void say(const VoiceLink* link, std::vector<Line> lines);

// What the greeting waits on, read each step while the main menu waits to
// greet the driver.
struct GreetFacts {
    double now = 0.0;            // s of the game's running time
    bool song = false;           // the menu's song plays
    bool song_expected = false;  // none yet, but the music is on and the playlist has one
    bool signed_out = false;     // the driver has no account state at all
    bool signed_in = false;
};

// The greeting said, and how far into the menu's song (none: no song was heard).
struct Greeting {
    Line line = Line::Velarkin;
    std::optional<double> into_song;  // s
};

// On the main menu the game greets the driver once: 1 s into the menu song,
// 10 s into a menu whose song has not come yet, or at once with the music
// off; a driver with no account state at all hears it 3 s in at the
// earliest. Call only while the greeting is pending and there is a sender;
// the line once said.
std::optional<Greeting> greet(GameVoice& voice, const VoiceLink& link, const GreetFacts& facts);

// What the own mix did in one step: the frames it ran, and each line that
// started in them with the game's time it started at.
struct HeldVoice {
    std::uint32_t frames = 0;
    std::vector<std::pair<Line, double>> started;
};

// The own mix runs `frames` frames at `gain` from the game's time `now`;
// the lines it started are also kept in `voice.heard`.
HeldVoice step_own_mix(GameVoice& voice, float gain, const client::audio::SoundTune& tune,
                       std::uint32_t frames, double now);

// The line heard now as the HUD shows it: its picture, the chunk of its
// words being spoken, and the whole of them.
struct Saying {
    std::uint8_t graphic = 0;
    std::string chunk;
    std::string words;
};
std::optional<Saying> saying(const VoiceLink* link);

}  // namespace client::audio::voice
