#pragma once
// Stand-ins for the music and the voice mixes until they land.

#include <filesystem>
#include <optional>

namespace velarkin_client {

class Game;

namespace audio {

// Playlist place and song folder; `music.json` is not read yet.
struct Music {
    static Music restore(const std::filesystem::path& settings_folder);
};

// The update step's sound duties: mix gains, the music pump and drive
// values, the ambience, the hand-off to the audio output, the client's own
// mixes; the menu greeting; the countdown voice, the announcer's cues and
// the voice queue with the client's own voice and ambience mixes.
void mix_and_hand_off(Game& game, float dt);
void greeting(Game& game);
void announcer(Game& game, float dt);

}  // namespace audio
}  // namespace velarkin_client
