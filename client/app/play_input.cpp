// The input of play in the game's update step where it makes the game act:
// the pads' menu keys outside play, and in play the pads' keys to the
// finish menu and the leaderboard, then the player's discrete actions.
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/session_links.hpp"
#include "client/session/car_placement.hpp"

namespace client::app {

void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (game.state == GameState::Playing) return;
    const client::input::MenuPads pads = game.inputs.menu_pads(game.menus.menu, game.settings, context.dt);
    if (pads.bind) game.menu_action(*pads.bind, context);
    for (const client::input::MenuKey key : pads.keys) {
        switch (game.state) {
            case GameState::MainMenu:
                game.menu_key(key, context);
                continue;
            case GameState::Handshaking:
            case GameState::Loading:
                if (key != client::input::MenuKey::Escape) return;
                game.leave(context.scenes);
                continue;
            case GameState::Playing:
                return;
        }
    }
}

namespace play_input_detail {

// The pads' keys to the finish menu while it is up; a key may take it down.
void finish_menu_keys(Game& game, kelvane_impl::engine::PluginContext& context) {
    const auto up = [&game] {
        return client::input::menu::finish_menu_up(game.menus, client::session::view_of(game.session),
                                                   game.inputs, game.state == GameState::Playing,
                                                   game.tuning.shown());
    };
    for (const client::input::MenuKey key : game.inputs.finish_pad_keys(up(), context.dt)) {
        if (key == client::input::MenuKey::Escape) {
            if (client::input::pad_escape_pauses(game.session ? &game.session->own : nullptr,
                                                 game.hud_records, game.now))
                game.inputs.input.press_action(client::settings::Action::Menu);
        } else if (up()) {
            game.finish_menu_key(key, context);
        }
    }
}

}  // namespace play_input_detail

common::steps::Goes play(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace play_input_detail;
    using client::settings::Action;
    client::input::PadKeep& keep = game.inputs.pad_keep;
    client::input::InputState& in = game.inputs.input;

    const client::input::PadsRead pads = game.inputs.read_pads(
        game.settings, client::input::leaderboard_pickable(client::session::room_of(game.session),
                                                           game.hud_records, keep.leaderboard_held));
    finish_menu_keys(game, context);
    game.inputs.leaderboard_pick(
        game.menus, client::session::room_of(game.session), game.hud_records, game.settings,
        client::input::menu::finish_menu_up(game.menus, client::session::view_of(game.session), game.inputs,
                                            game.state == GameState::Playing, game.tuning.shown()));

    // The player's discrete actions, in order.
    if (game.state != GameState::Playing) return common::steps::Goes::ends;
    // The free camera flies from the last view placed or hands the view back;
    // the player's hands back wake the idle view. Either starts the run
    // afresh when nobody has driven it.
    if (in.take(Action::FreeCamera) && game.session &&
        client::session::toggle_free_camera(*game.session, game.now))
        game.start_run();
    if ((pads.button || !in.held.empty() || pads.in_use) && game.session &&
        client::session::wake(*game.session, game.now))
        game.start_run();
    if (in.take(Action::Camera))
        client::session::next_camera(game.cameras.camera_mode, game.cameras.chase_camera);
    if (in.take(Action::DebugOverlay)) keep.debug_overlay = !keep.debug_overlay;
    if (in.take(Action::TunePanel))
        client::app::toggle_tune_panel(game.tuning, game.sound.sound_tune, game.hud_records,
                                       context.user_interfaces, client::session::room_of(game.session),
                                       game.session ? &game.session->notices : nullptr, game.room_link,
                                       game.now);
    if (in.take(Action::Menu)) {
        game.pause();
        return common::steps::Goes::ends;
    }
    if (in.take(Action::NextTrack) &&
        (!game.session || client::input::offers_next_track(client::session::view_of(game.session),
                                                           game.session_records.campaign))) {
        game.next_track(context);
        if (game.state != GameState::Playing) return common::steps::Goes::ends;
    }
    const bool held = in.is_held(Action::Leaderboard);
    if (held && !keep.leaderboard_held) keep.tab_scroll = 0;
    keep.leaderboard_held = held;
    return common::steps::Goes::on;
}

}  // namespace client::app
