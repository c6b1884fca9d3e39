#pragma once
// The update step's ambience duty: what is heard where the camera stands,
// handed to whoever plays the ambience (the audio output's mix through the
// shared parameters, else the game's own mix in a scenario run without a
// device, which it steps here and measures for the scenario's notes).
//
//   client::audio::ambience::hear_ambience(game, dt);   // once per update step

#include <array>
#include <optional>
#include <utility>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/mix.hpp"

namespace velarkin_client {
class Game;
}

namespace client::audio::ambience {

struct GameAmbience {
    Ambience state = Ambience::make("");
    // The mix the game steps itself: a scenario run without a device.
    std::optional<std::pair<AmbienceLink, AmbienceMix>> own;
};

// A stadium's outline: a rectangle in x and z and the height of its top, m.
struct StadiumOutline {
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    float top = 0;
};

// How far the camera is inside a stadium, 0..1: 1 within its walls and under
// its top, falling to 0 over the open distance past the rim or above the top.
float stadium_nearness(const std::array<float, 3>& camera, const std::optional<StadiumOutline>& stadium,
                       const SoundTune& tune);

void hear_ambience(velarkin_client::Game& game, float dt);

}  // namespace client::audio::ambience
