#include "client/app/walk_in_game.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/input/menu/menu_keys.hpp"

namespace client::app {

client::scenario::Walker walker(Game& game) {
    return {.runner = game.scenario ? &*game.scenario : nullptr,
            .session = game.session ? &*game.session : nullptr,
            .playing = game.state == GameState::Playing,
            .room_runs = game.config.room_runs,
            .input = game.inputs.input};
}

client::scenario::MenuWalk menu_walk(Game& game, kelvane_impl::engine::PluginContext& context) {
    return {.runner = game.scenario ? &*game.scenario : nullptr,
            .menus = game.menus,
            .session = game.session,
            .settings = game.settings,
            .env =
                [&game] {
                    return client::input::menu::menu_env(game.menus, game.settings, game.inputs, game.session,
                                                         game.session_records, game.account_records,
                                                         menu_facts(game.state, game.config, game.settings));
                },
            .press = [&game, &context](client::menu::MenuKey key) { game.menu_key(key, context); },
            .leave = [&game, &context] { game.leave(context.scenes); },
            .at_menu = [&game] { return game.state == GameState::MainMenu; },
            .playing = [&game] { return game.state == GameState::Playing; }};
}

}  // namespace client::app
