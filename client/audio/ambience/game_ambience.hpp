#pragma once
// The update step's ambience duty: what is heard where the camera stands,
// handed to whoever plays the ambience (the audio output's mix through the
// shared parameters, else the game's own mix in a scenario run without a
// device, which it steps here and measures for the scenario's notes).
//
//   client::audio::ambience::hear_ambience(game, context.scenes, dt);   // once per update step

#include <array>
#include <optional>
#include <utility>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/mix.hpp"
#include "client/audio/ambience/surroundings.hpp"
#include "client/scene/stadium.hpp"

namespace velarkin_client {
class Game;
}
namespace kelvane_impl::scene {
class SceneContainer;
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
float stadium_nearness(const std::array<float, 3>& camera,
                       const std::optional<client::StadiumOutline>& stadium, const SoundTune& tune);

// The camera as the last drawn frame left it.
Listener listener_of(const velarkin_client::Game& game);

// The running track as the session shows it in the game's scene: nothing
// without a session, its map nodes or the scene.
TrackScene track_scene(const velarkin_client::Game& game, const kelvane_impl::scene::SceneContainer& scenes);

void hear_ambience(velarkin_client::Game& game, const kelvane_impl::scene::SceneContainer& scenes, float dt);

}  // namespace client::audio::ambience
