// The finish menu over a finished run on the game's side: whether it is up,
// and carrying out the choice its key made (the keys, the pointer and its
// page are `input::menu`'s), and what a key of play does after the input
// state has it.
#include <algorithm>
#include <variant>

#include "client/app/game.hpp"
#include "client/app/play_input.hpp"
#include "client/app/start/gpu_pick.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/net/network_client.hpp"

namespace client::app {

const client::audio::blip::Link* menu_sounds(const client::audio::GameAudio& sound) {
    return sound.menu_sounds ? &*sound.menu_sounds : nullptr;
}

client::input::menu::EnvFacts menu_facts(GameState state, const ClientConfig& config,
                                         const client::settings::GameSettings& settings) {
    return {.in_main_menu = state == GameState::MainMenu,
            .pretty_mode = config.pretty_mode.value_or(settings.pretty_mode),
            .camera_shake = config.camera_shake.value_or(settings.camera_shake),
            .cards = &client::app::gpu_pick::card_choices(),
            .wall_ms = client::net::wall_ms()};
}

void Game::finish_menu_key(::client::menu::MenuKey key, PluginContext& context) {
    namespace fm = ::client::menu::finish_menu;
    namespace act = ::client::menu::act;
    if (!session) return;
    const std::optional<fm::FinishChoice> choice =
        client::input::menu::finish_key(menus, hud_records, inputs, key, now, menu_sounds(sound));
    if (!choice) return;
    const std::uint32_t track = menus.finish_menu->track;
    std::visit(
        [&]<class C>(const C& c) {
            if constexpr (std::is_same_v<C, fm::choice::NextTrack>) {
                next_track(context);
            } else if constexpr (std::is_same_v<C, fm::choice::DriveAgain> ||
                                 std::is_same_v<C, fm::choice::WatchAgain>) {
                inputs.input.press_action(client::settings::Action::Restart);
            } else if constexpr (std::is_same_v<C, fm::choice::BackToCup>) {
                leave(context.scenes);
            } else if constexpr (std::is_same_v<C, fm::choice::LeaveRoom>) {
                menu_action(act::LeaveRoom{}, context);
            } else if constexpr (std::is_same_v<C, fm::choice::Vote>) {
                // The same vote the menu's own thumbs row casts.
                menu_action(act::Vote{track, c.value}, context);
            } else {
                menu_action(act::TierVote{track, c.tier}, context);
            }
        },
        *choice);
}

void Game::after_key(std::span<const client::settings::Action> actions, bool pressed) {
    using client::settings::Action;
    if (!pressed) return;
    if (std::ranges::find(actions, Action::FreeCamera) != actions.end()) {
        inputs.input.take(Action::FreeCamera);
        if (session && client::session::toggle_free_camera(*session, now)) start_run();
        return;
    }
    if (session && client::session::wake(*session, now)) start_run();
}

}  // namespace client::app
