// The finish menu over a finished run on the game's side: whether it is up,
// and carrying out the choice its key made (the keys, the pointer and its
// page are `input::menu`'s), and what a key of play does after the input
// state has it.
#include <algorithm>
#include <variant>

#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/play_input.hpp"
#include "client/app/start/gpu_pick.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/net/network_client.hpp"
#include "client/session/car_placement.hpp"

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

bool finish_menu_up(const FinishSeeing& r) {
    return client::input::menu::finish_menu_up(
        r.get<client::menu::MenuRecords>(), client::session::view_of(r.get<SessionSlot>()),
        r.get<client::input::InputRecords>(), r.get<GameState>() == GameState::Playing,
        r.get<client::settings::tune_panel::TuningRecords>().shown());
}

void finish_menu_key(const FinishKeying& r, ::client::menu::MenuKey key, Now now) {
    namespace fm = ::client::menu::finish_menu;
    namespace act = ::client::menu::act;
    if (!r.get<SessionSlot>()) return;
    client::menu::MenuRecords& menus = r.get<client::menu::MenuRecords>();
    client::input::InputRecords& inputs = r.get<client::input::InputRecords>();
    const std::optional<fm::FinishChoice> choice =
        client::input::menu::finish_key(menus, r.get<client::hud::HudRecords>(), inputs, key, now.s,
                                        menu_sounds(r.get<client::audio::GameAudio>()));
    if (!choice) return;
    const std::uint32_t track = menus.finish_menu->track;
    Asked& asked = r.get<Asked>();
    std::visit(
        [&]<class C>(const C& c) {
            if constexpr (std::is_same_v<C, fm::choice::NextTrack>) {
                next_track(r);
            } else if constexpr (std::is_same_v<C, fm::choice::DriveAgain> ||
                                 std::is_same_v<C, fm::choice::WatchAgain>) {
                inputs.input.press_action(client::settings::Action::Restart);
            } else if constexpr (std::is_same_v<C, fm::choice::BackToCup>) {
                asked.ask(asks::Leave{});
            } else if constexpr (std::is_same_v<C, fm::choice::LeaveRoom>) {
                asked.ask(::client::menu::MenuAction{act::LeaveRoom{}});
            } else if constexpr (std::is_same_v<C, fm::choice::Vote>) {
                // The same vote the menu's own thumbs row casts.
                asked.ask(::client::menu::MenuAction{act::Vote{track, c.value}});
            } else {
                asked.ask(::client::menu::MenuAction{act::TierVote{track, c.tier}});
            }
        },
        *choice);
}

void after_key(const KeyAfter& r, std::span<const client::settings::Action> actions, bool pressed, Now now) {
    using client::settings::Action;
    if (!pressed) return;
    SessionSlot& session = r.get<SessionSlot>();
    if (std::ranges::find(actions, Action::FreeCamera) != actions.end()) {
        r.get<client::input::InputRecords>().input.take(Action::FreeCamera);
        if (session && client::session::toggle_free_camera(*session, now.s)) start_run(r, now);
        return;
    }
    if (session && client::session::wake(*session, now.s)) start_run(r, now);
}

}  // namespace client::app
