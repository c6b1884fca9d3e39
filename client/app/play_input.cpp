// The input of play in the game's update step: the pads' share (the menus'
// pad keys and the controls screen's capture outside play, the rumble pass,
// in play the pads into the input state followed by the player's discrete
// actions) and the keys of play the update takes itself.
#include "client/app/play_input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/hud/run_lines.hpp"
#include "client/input/game_pads.hpp"
#include "client/input/menu/finish_keys.hpp"
#include "client/input/play_keys.hpp"
#include "client/input/session_links.hpp"
#include "client/session/car_placement.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::app {

using namespace client::input;

namespace game_pads_glue {

constexpr std::string_view PADS_LOG = "velarkin_client::pads";
constexpr std::uint8_t PAD_COLUMN = 2;
constexpr std::uint8_t WHEEL_COLUMN = 3;

using client::input::Capture;
using client::input::PadEvent;
using client::settings::InputKind;

// The controls screen's capture: one result at most per step.
void capture_step(Game& game, kelvane_impl::engine::PluginContext& context, bool for_wheel) {
    client::input::PadKeep& keep = game.inputs.pad_keep;
    if (keep.capture && keep.capture->for_wheel != for_wheel) keep.capture.reset();
    if (!keep.capture)
        keep.capture = client::input::fresh_capture(for_wheel, game.inputs.gamepads->connected());

    const std::vector<PadEvent> events = game.inputs.gamepads->drain();
    const std::optional<Capture::Verdict> verdict = client::input::watch_capture(*keep.capture, events);
    if (!verdict) return;

    std::optional<std::string> text;
    if (const auto* bind = std::get_if<client::settings::PadBind>(&*verdict)) {
        std::string written = bind->text();
        // A text the settings could not read back would bind nothing; the
        // capture waits for another input instead.
        if (!client::settings::PadBind::parse(written)) {
            common::log::warn(PADS_LOG, "the controls screen cannot bind {}: its text does not read back",
                              written);
            return;
        }
        text = std::move(written);
    }
    // The rest of the burst is spent: one capture per step, nothing of it
    // reaches the menus.
    game.inputs.window.input_device = for_wheel ? InputKind::wheel : InputKind::gamepad;
    keep.stick.locked = true;

    ::client::menu::Menu& menu = game.menus.menu;
    const client::settings::Action action = menu.capture->first;
    menu.capture.reset();
    if (menu.screen == ::client::menu::Screen::WheelSetup) {
        ++menu.wheel_step;
        if (menu.wheel_step < client::input::WHEEL_SETUP_STEPS)
            menu.capture = std::pair{client::input::wheel_setup_action(menu.wheel_step), WHEEL_COLUMN};
    }
    const bool goes_on =
        menu.capture && (menu.capture->second == PAD_COLUMN || menu.capture->second == WHEEL_COLUMN);
    if (!goes_on) keep.capture.reset();
    if (text)
        game.menu_action(::client::menu::act::BindPad{*text, for_wheel ? WHEEL_COLUMN : PAD_COLUMN, action},
                         context);
}

}  // namespace game_pads_glue

void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace game_pads_glue;
    client::input::PadKeep& keep = game.inputs.pad_keep;
    const auto& pending = game.menus.menu.capture;
    const bool pad_pending = pending && (pending->second == PAD_COLUMN || pending->second == WHEEL_COLUMN);
    if (!pad_pending && keep.capture) {
        keep.capture.reset();
        return;
    }
    if (!game.inputs.gamepads) return;
    if (pad_pending) {
        capture_step(game, context, pending->second == WHEEL_COLUMN);
        return;
    }

    if (keep.wheel_binds_read != game.settings.wheel_binds) {
        keep.wheels = game.settings.wheel_devices();
        keep.wheel_binds_read = game.settings.wheel_binds;
    }
    const std::vector<std::string>& wheels = keep.wheels;
    const std::vector<PadEvent> events = game.inputs.gamepads->drain();
    client::input::ButtonKeys pressed = client::input::menu_button_keys(events, wheels);
    const client::input::MenuStick stick =
        client::input::menu_stick(game.inputs.gamepads->connected(), wheels);
    if (const auto key = keep.stick.step(stick.h, stick.v, context.dt)) pressed.keys.push_back(*key);
    if (pressed.keys.empty()) return;
    game.inputs.window.input_device =
        stick.wheel || pressed.from_wheel ? InputKind::wheel : InputKind::gamepad;

    for (const client::input::MenuKey key : pressed.keys) {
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

void rumble(Game& game, float dt) {
    if (!game.inputs.gamepads) return;
    game.inputs.rumble.apply(dt, game.state == GameState::Playing, game.settings.vibration,
                             game.inputs.gamepads->motors());
}

namespace game_pads_glue {

// The room's leaderboard takes the pads' up and down while it shows.
bool leaderboard_pickable(const Game& game, bool held_before) {
    if (!game.session || !game.session->net || !has_room_standings(game.hud_records)) return false;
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
    if (play.dpad_vertical > 0.5f) game.move_tab_pick(-1);
    if (play.dpad_vertical < -0.5f) game.move_tab_pick(+1);
}

}  // namespace game_pads_glue

bool play(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace game_pads_glue;
    using client::settings::Action;
    client::input::PadKeep& keep = game.inputs.pad_keep;
    client::input::InputState& in = game.inputs.input;

    // The pads into the input state.
    bool pad_event = false;
    bool pad_in_use = false;
    if (game.inputs.gamepads) {
        const std::vector<client::input::PadEvent> events = game.inputs.gamepads->drain();
        pad_event = std::ranges::any_of(events, [](const client::input::PadEvent& e) {
            return e.kind == client::input::PadEvent::Kind::button;
        });
        std::ranges::copy(client::input::play_button_keys(events), std::back_inserter(in.pad_menu_keys));
        const bool hide_chat_toggle = leaderboard_pickable(game, keep.leaderboard_held);
        const client::input::PlayPadsOut used = client::input::read_play_pads(
            keep.play, in, game.settings, game.inputs.gamepads->connected(), events, hide_chat_toggle);
        pad_in_use = used.pad_in_use;
        if (used.wheel_in_use)
            game.inputs.window.input_device = client::settings::InputKind::wheel;
        else if (used.pad_in_use)
            game.inputs.window.input_device = client::settings::InputKind::gamepad;
    }
    finish_menu_keys(game, context);
    leaderboard_pick(game);

    // The player's discrete actions, in order.
    if (game.state != GameState::Playing) return false;
    if (in.take(Action::FreeCamera)) toggle_free_camera(game);
    if (pad_event || !in.held.empty() || pad_in_use) wake(game);
    if (in.take(Action::Camera))
        client::session::next_camera(game.cameras.camera_mode, game.cameras.chase_camera);
    if (in.take(Action::DebugOverlay)) keep.debug_overlay = !keep.debug_overlay;
    if (in.take(Action::TunePanel)) game.toggle_tune_panel(context);
    if (in.take(Action::Menu)) {
        game.pause();
        return false;
    }
    if (in.take(Action::NextTrack) && (!game.session || offers_next_track(game.session))) {
        game.next_track(context);
        if (game.state != GameState::Playing) return false;
    }
    const bool held = in.is_held(Action::Leaderboard);
    if (held && !keep.leaderboard_held) keep.tab_scroll = 0;
    keep.leaderboard_held = held;
    return true;
}

void report_round_trip(Game& game) {
    if (!game.session || game.now - game.session->last_ping_at < client::input::PING_REPORT_S) return;
    game.session->last_ping_at = game.now;
    if (game.session->net)
        game.session->net->send(game::wire::messages::ClientMessage{
            game::wire::messages::ClientMessage::PingReport{game.session->net->ping_ms()}});
}

namespace play_keys_detail {

constexpr std::string_view PLAY_LOG = "velarkin_client";

void chat_shown(Game& game) {
    if (!game.session) {
        common::log::info(PLAY_LOG, "the chat is hidden until the next run");
        return;
    }
    session::Session& s = *game.session;
    const bool racing = s.run && s.run->phase == game::race::Phase::Racing;
    const bool now_shown = client::hud::chat_visible(true, s.chat_shown, game.settings.chat_shown,
                                                     s.status.has_value(), s.run.has_value(), racing);
    s.chat_shown = !now_shown;
    common::log::info(PLAY_LOG, "the chat is {} until the next run", now_shown ? "hidden" : "shown");
}

void mute(Game& game) {
    if (!game.session || !game.session->net || !game.hud_records.standings) return;
    const bool results = game.session->room_state &&
                         game.session->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    if (!game.inputs.pad_keep.leaderboard_held && !results) return;
    const auto& rows = game.hud_records.standings->rows;
    const std::optional<std::size_t> pick = game.menus.tab_view.pick;
    if (!pick || *pick >= rows.size()) return;
    const auto& row = rows[*pick];
    if (game.room_link.room.own_id && row.player == *game.room_link.room.own_id) return;
    common::log::info(PLAY_LOG, "{}", toggle_mute(game.settings.muted, row.name));
    game.settings_changed();
}

}  // namespace play_keys_detail

void play_keys(Game& game) {
    using namespace play_keys_detail;
    using client::settings::Action;
    if (game.inputs.input.take(Action::ChatShown)) chat_shown(game);
    if (game.inputs.input.take(Action::Mute)) mute(game);
    if (game.inputs.input.take(Action::AssistsPanel))
        game.hud_records.assists_detailed = !game.hud_records.assists_detailed;
}

void toggle_free_camera(Game& game) {
    if (game.session && client::session::toggle_free_camera(*game.session, game.now)) game.start_run();
}

void wake(Game& game) {
    if (game.session && client::session::wake(*game.session, game.now)) game.start_run();
}

}  // namespace client::app
