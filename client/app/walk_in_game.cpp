#include "client/app/walk_in_game.hpp"

#include "client/app/game.hpp"

namespace client::app {

client::scenario::Walker walker(Game& game) {
    return {.runner = game.scenario ? &*game.scenario : nullptr,
            .session = game.session ? &*game.session : nullptr,
            .playing = game.state == GameState::Playing,
            .room_runs = game.config.room_runs,
            .input = game.inputs.input};
}

}  // namespace client::app
