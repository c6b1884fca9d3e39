#include "client/app/walk_in_game.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
#include "client/input/menu/menu_keys.hpp"

namespace client::app {

client::scenario::Walker walker(const Walking& r) {
    return walker(r.get<ScenarioSlot>(), r.get<SessionSlot>(), r.get<GameState>() == GameState::Playing,
                  r.get<ClientConfig>().room_runs, r.get<client::input::InputRecords>().input);
}

client::scenario::Walker walker(std::optional<client::scenario::ScenarioRunner>& scenario,
                                client::session::SessionSeen session, bool playing,
                                const std::optional<std::filesystem::path>& room_runs,
                                client::input::InputState& input) {
    return {.runner = scenario ? &*scenario : nullptr,
            .session = session.view(),
            .playing = playing,
            .room_runs = room_runs,
            .input = input};
}

client::scenario::MenuWalk menu_walk(const MenuWalking& r) {
    ScenarioSlot& scenario = r.get<ScenarioSlot>();
    const GameState& state = r.get<GameState>();
    return {.runner = scenario ? &*scenario : nullptr,
            .menus = r.get<client::menu::MenuRecords>(),
            .session = [&session = r.get<SessionSlot>()] { return client::session::view_of(session); },
            .settings = r.get<client::settings::GameSettings>(),
            .env = [r] { return menu_env(r); },
            .press = [r](client::menu::MenuKey key) { menu_key(r, key); },
            .leave = [&asked = r.get<Asked>()] { asked.ask(asks::Leave{}); },
            .at_menu = [&state] { return state == GameState::MainMenu; },
            .playing = [&state] { return state == GameState::Playing; }};
}

}  // namespace client::app
