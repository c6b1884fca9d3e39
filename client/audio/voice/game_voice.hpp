#pragma once
// The game's side of the announcer: the voice mix's sender (the audio
// output's, or the game's own mix when a scenario runs without a device),
// the voice gain handed to the output, the words the HUD shows while a line
// is heard, and the lines of a run's start, green light and finish.

#include <optional>
#include <utility>
#include <vector>

#include "client/audio/announcer/announcer.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace game::track {
struct Track;
}

namespace velarkin_client {
class Game;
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
};

// The sender the game's orders go through; none without any mix.
const VoiceLink* link(const velarkin_client::Game& game);

// The greeting on the main menu, once the menu song (or its absence) and
// the account allow it.
void greet(velarkin_client::Game& game);
// Once per update step: the voice gain to the output, the HUD's words, and
// the game's own mix stepped.
void step(velarkin_client::Game& game, float dt);

// A run starts: the voice hushes.
void run_started(velarkin_client::Game& game);
// The player's run leaves its countdown.
void green_light(velarkin_client::Game& game);
// The player's run crossed the line; call before the run is offered to the
// records, so the personal best is still the one before it.
void crossed_line(velarkin_client::Game& game, const game::track::Track& track);

}  // namespace client::audio::voice
