#include "client/audio/seams.hpp"

#include "client/app/announcer_lines.hpp"
#include "client/app/game.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "game/race/clock.hpp"

namespace client::audio {

using velarkin_client::Game;
using velarkin_client::GameState;

void mix_and_hand_off(Game& game, float dt) {
    client::app::mix_and_hand_off(game, dt);
}

void greeting(Game& game) {
    client::audio::voice::greet(game);
}

// The countdown's hold and numbers, the room cues with the waiting lines,
// then the voice gain, the HUD's words and the own mix.
void announce(Game& game, float dt) {
    const client::audio::voice::VoiceLink* link = client::audio::voice::link(game);
    std::optional<client::app::VoiceChannel> channel;
    if (link)
        channel = client::app::VoiceChannel{
            .send = [link](client::audio::voice::Order order) { link->send(std::move(order)); },
            .busy = link->saying().has_value()};
    const client::app::VoiceChannel* through = channel ? &*channel : nullptr;
    if (game.session) {
        const double rate = static_cast<double>(game.config.clock_rate.value_or(1));
        client::app::hold_countdown(*game.session, game.now, rate, through, game.voice.held);
        client::app::say_countdown(*game.session, game.now, rate, through);
        client::app::room_cues({.session = &*game.session,
                                .playing = game.state == GameState::Playing,
                                .now = game.now,
                                .now_ms = game::race::clock::current().now_ms(),
                                .clock_rate = rate},
                               game.voice.announcer, game.voice.held, through);
    }
    client::audio::voice::step(game, dt);
}

}  // namespace client::audio
