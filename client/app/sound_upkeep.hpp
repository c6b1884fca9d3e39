#pragma once
// The update step's sound duties as the game runs them, each an ordered
// list of calls into the audio folder with the values it reads of the game,
// and what audio hands back passed on to the HUD's records and the
// scenario's notes; and the run's moments the announcer marks.
//
//   client::app::mix_and_hand_off(game, dt);           // the first of them (mix_levels.hpp)
//   client::app::hear_ambience(game, context.scenes, dt);
//   client::app::step_music(game, dt);
//   client::app::greet(game);
//   client::app::announce(game, dt);

#include "client/app/game_fwd.hpp"
#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/surroundings.hpp"
#include "client/audio/music/game_music.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace kelvane_impl::scene {
class SceneContainer;
}
namespace game::track {
struct Track;
}

namespace client::app {

// The camera as the last drawn frame left it.
audio::ambience::Listener listener_of(const Game& game);

// The running track as the session shows it in the game's scene: nothing
// without a session, its map nodes or the scene.
audio::ambience::TrackScene track_scene(const Game& game, const kelvane_impl::scene::SceneContainer& scenes);

// The ambience: what sounds around the camera, heard and handed on; the
// game's own mix run and noted under a scenario.
void hear_ambience(Game& game, const kelvane_impl::scene::SceneContainer& scenes, float dt);

// The facts of the game's step as the music hears them.
audio::music::ReactionFacts music_reaction_facts(const Game& game);

// The music pump at this step's level, then its shape handed on. `dt` is
// the step's length in seconds: the game's own mix, when it has one, makes
// that much music (unheard), so songs still end and follow each other.
void step_music(Game& game, float dt);

// The sender the game's orders to the announcer go through; none without
// any mix.
const audio::voice::VoiceLink* voice_link(const Game& game);

// The greeting on the main menu, once the menu song (or its absence) and
// the account allow it.
void greet(Game& game);

// The countdown's hold and numbers, the room cues with the waiting lines,
// then the voice gain, the HUD's words and the own mix.
void announce(Game& game, float dt);

// Once per update step: the voice gain to the output, the game's own mix
// stepped, and the HUD's words of the line heard.
void step_voice(Game& game, float dt);

// A run starts: the voice hushes.
void voice_run_started(Game& game);
// The player's run leaves its countdown.
void voice_green_light(Game& game);
// The player's run crossed the line; call before the run is offered to the
// records, so the personal best is still the one before it.
void voice_crossed_line(Game& game, const game::track::Track& track);

}  // namespace client::app
