// The input of play in the game's update step where it makes the game act:
// the pads' menu keys outside play, and in play the pads' keys to the
// finish menu and the leaderboard, then the player's discrete actions.
#include "client/app/play_input.hpp"

#include <cmath>
#include <utility>

#include "client/app/game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/finish_keys.hpp"
#include "client/input/session_links.hpp"
#include "client/session/car_placement.hpp"

namespace client::app {

void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context) {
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

// The room's leaderboard takes the pads' up and down while it shows.
bool leaderboard_pickable(const Game& game, bool held_before) {
    if (!game.session || !game.session->net || !client::input::has_room_standings(game.hud_records))
        return false;
    const bool results = game.session->room_state &&
                         game.session->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    return held_before || results;
}

// Escape on the pad is the pause once the finish has had time to show, so
// the button that crossed the line does not also leave it.
bool escape_pauses(const Game& game) {
    if (!game.session || !game.hud_records.finish || !game.session->finished_at) return false;
    return game.now - *game.session->finished_at >= client::input::menu::finish_keys::SETTLE_S;
}

// The pads' keys to the finish menu while it is up, the stick's among them;
// dropped otherwise, the stick's state left as it was.
void finish_menu_keys(Game& game, kelvane_impl::engine::PluginContext& context) {
    client::input::PadKeep& keep = game.inputs.pad_keep;
    std::vector<client::input::MenuKey> keys = std::exchange(game.inputs.input.pad_menu_keys, {});
    if (!game.finish_menu_up()) return;
    if (const auto key = keep.stick.step(keep.play.menu_h, keep.play.menu_v, context.dt))
        keys.push_back(*key);
    for (const client::input::MenuKey key : keys) {
        if (key == client::input::MenuKey::Escape) {
            if (escape_pauses(game)) game.inputs.input.press_action(client::settings::Action::Menu);
        } else if (game.finish_menu_up()) {
            game.finish_menu_key(key, context);
        }
    }
}

// The D-pad moves the leaderboard's pick, once per push.
void leaderboard_pick(Game& game) {
    client::input::PlayPads& play = game.inputs.pad_keep.play;
    const float before = std::exchange(play.dpad_vertical_before, play.dpad_vertical);
    if (!leaderboard_pickable(game, game.inputs.pad_keep.leaderboard_held) || game.finish_menu_up()) return;
    if (!(std::abs(before) <= 0.5f)) return;
    const auto move = [&](std::int32_t amount) {
        client::input::menu::move_tab_pick(game.menus, amount, game.session, game.hud_records, game.inputs,
                                           game.settings);
    };
    if (play.dpad_vertical > 0.5f) move(-1);
    if (play.dpad_vertical < -0.5f) move(+1);
}

}  // namespace play_input_detail

bool play(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace play_input_detail;
    using client::settings::Action;
    client::input::PadKeep& keep = game.inputs.pad_keep;
    client::input::InputState& in = game.inputs.input;

    const client::input::PadsRead pads =
        game.inputs.read_pads(game.settings, leaderboard_pickable(game, keep.leaderboard_held));
    finish_menu_keys(game, context);
    leaderboard_pick(game);

    // The player's discrete actions, in order.
    if (game.state != GameState::Playing) return false;
    if (in.take(Action::FreeCamera)) toggle_free_camera(game);
    if (pads.button || !in.held.empty() || pads.in_use) wake(game);
    if (in.take(Action::Camera))
        client::session::next_camera(game.cameras.camera_mode, game.cameras.chase_camera);
    if (in.take(Action::DebugOverlay)) keep.debug_overlay = !keep.debug_overlay;
    if (in.take(Action::TunePanel)) game.toggle_tune_panel(context);
    if (in.take(Action::Menu)) {
        game.pause();
        return false;
    }
    if (in.take(Action::NextTrack) && (!game.session || client::input::offers_next_track(game.session))) {
        game.next_track(context);
        if (game.state != GameState::Playing) return false;
    }
    const bool held = in.is_held(Action::Leaderboard);
    if (held && !keep.leaderboard_held) keep.tab_scroll = 0;
    keep.leaderboard_held = held;
    return true;
}

void toggle_free_camera(Game& game) {
    if (game.session && client::session::toggle_free_camera(*game.session, game.now)) game.start_run();
}

void wake(Game& game) {
    if (game.session && client::session::wake(*game.session, game.now)) game.start_run();
}

}  // namespace client::app
