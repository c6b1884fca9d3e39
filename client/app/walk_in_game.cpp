#include "client/app/walk_in_game.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/input/menu/menu_keys.hpp"

namespace client::app {

client::scenario::Walker walker(const Walking& r) {
    return walker(r.get<ScenarioSlot>(), r.get<SessionSlot>(), r.get<GameState>() == GameState::Playing,
                  r.get<ClientConfig>().room_runs, r.get<client::input::InputRecords>().input);
}

client::scenario::Walker walker(std::optional<client::scenario::ScenarioRunner>& scenario,
                                const std::optional<client::session::Session>& session, bool playing,
                                const std::optional<std::filesystem::path>& room_runs,
                                client::input::InputState& input) {
    return {.runner = scenario ? &*scenario : nullptr,
            .session = client::session::view_of(session),
            .playing = playing,
            .room_runs = room_runs,
            .input = input};
}

client::scenario::MenuWalk menu_walk(Game& game, kelvane_impl::engine::PluginContext& context) {
    return {.runner = game.scenario ? &*game.scenario : nullptr,
            .menus = game.menus,
            .session = [&game] { return client::session::view_of(game.session); },
            .settings = game.settings,
            .env =
                [&game] {
                    return client::input::menu::menu_env(
                        game.menus, game.settings, game.inputs, client::session::view_of(game.session),
                        game.session_records, game.account_records, game.room_link,
                        menu_facts(game.state, game.config, game.settings));
                },
            .press = [&game, &context](client::menu::MenuKey key) { game.menu_key(key, context); },
            .leave = [&game, &context] { game.leave(context.scenes); },
            .at_menu = [&game] { return game.state == GameState::MainMenu; },
            .playing = [&game] { return game.state == GameState::Playing; }};
}

}  // namespace client::app
