#pragma once
// The music's part of the game's update step: the music level from the
// player's volumes, the race reaction from the run's music cues, both handed
// to the audio output, then the music manager with the output's link.

#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"

namespace velarkin_client {
class Game;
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
::audio::MusicReaction reaction(const ReactionFacts& facts, const ::audio::SoundTune& tune);
// The facts of the game's step as the music hears them.
ReactionFacts reaction_facts(const velarkin_client::Game& game);

// `dt` is the step's length in seconds: the game's own mix, when it has one,
// makes that much music (unheard), so songs still end and follow each other.
void step_music(velarkin_client::Game& game, float dt);

}  // namespace client::audio::music
