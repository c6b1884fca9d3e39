// The input of play in the game's update step where it makes the game act:
// the pads' menu keys outside play, and in play the pads' keys to the
// finish menu and the leaderboard, then the player's discrete actions.
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/session_links.hpp"
#include "client/session/car_placement.hpp"

namespace client::app {

void menu_pads(const MenuKeying& r, kelvane_impl::engine::PluginContext& context) {
    const GameState& state = r.get<GameState>();
    if (state == GameState::Playing) return;
    Asked& asked = r.get<Asked>();
    const client::input::MenuPads pads = r.get<client::input::InputRecords>().menu_pads(
        r.get<client::menu::MenuRecords>().menu, r.get<client::settings::GameSettings>(), context.dt);
    if (pads.bind) asked.ask(*pads.bind);
    for (const client::input::MenuKey key : pads.keys) {
        switch (state) {
            case GameState::MainMenu:
                menu_key(r, key);
                continue;
            case GameState::Handshaking:
            case GameState::Loading:
                // The keys after it are the menu's once the track is left.
                if (key == client::input::MenuKey::Escape) asked.ask(asks::Leave{});
                return;
            case GameState::Playing:
                return;
        }
    }
}

void toggle_tune_panel(const TunePanelToggling& r, Now now,
                       kelvane_impl::engine::UserInterfaceContainer& uis) {
    SessionSlot& session = r.get<SessionSlot>();
    client::app::toggle_tune_panel(
        r.get<client::settings::tune_panel::TuningRecords>(), r.get<client::audio::GameAudio>().sound_tune,
        r.get<client::hud::HudRecords>(), uis, client::session::room_of(session),
        session ? &session->notices : nullptr, r.get<client::net::RoomLink>(), now.s);
}

namespace play_input_detail {

using FinishKeysUp = flows::Joined<FinishKeying, FinishSeeing>;

// The pads' keys to the finish menu while it is up; a key may take it down.
void finish_menu_keys(const FinishKeysUp& r, Now now, kelvane_impl::engine::PluginContext& context) {
    client::input::InputRecords& inputs = r.get<client::input::InputRecords>();
    for (const client::input::MenuKey key : inputs.finish_pad_keys(finish_menu_up(r), context.dt)) {
        if (key == client::input::MenuKey::Escape) {
            const SessionSlot& session = r.get<SessionSlot>();
            if (client::input::pad_escape_pauses(session ? &session->this_run : nullptr,
                                                 r.get<client::hud::HudRecords>(), now.s))
                inputs.input.press_action(client::settings::Action::Menu);
        } else if (finish_menu_up(r)) {
            finish_menu_key(r, key, now);
        }
    }
}

}  // namespace play_input_detail

common::steps::Goes play(const PlayKeys& r, Now now, kelvane_impl::engine::PluginContext& context) {
    using namespace play_input_detail;
    using client::settings::Action;
    client::input::InputRecords& inputs = r.get<client::input::InputRecords>();
    client::input::PadKeep& keep = inputs.pad_keep;
    client::input::InputState& in = inputs.input;
    SessionSlot& session = r.get<SessionSlot>();
    const GameState& state = r.get<GameState>();
    client::hud::HudRecords& hud_records = r.get<client::hud::HudRecords>();

    const client::input::PadsRead pads =
        inputs.read_pads(r.get<client::settings::GameSettings>(),
                         client::input::leaderboard_pickable(client::session::room_of(session), hud_records,
                                                             keep.leaderboard_held));
    finish_menu_keys(r, now, context);
    inputs.leaderboard_pick(r.get<client::menu::MenuRecords>(), client::session::room_of(session),
                            hud_records, r.get<client::settings::GameSettings>(), finish_menu_up(r));

    // The player's discrete actions, in order.
    if (state != GameState::Playing) return common::steps::Goes::ends;
    // The free camera flies from the last view placed or hands the view back;
    // the player's hands back wake the idle view. Either starts the run
    // afresh when nobody has driven it.
    if (in.take(Action::FreeCamera) && session && client::session::toggle_free_camera(*session, now.s))
        start_run(r, now);
    if ((pads.button || !in.held.empty() || pads.in_use) && session && client::session::wake(*session, now.s))
        start_run(r, now);
    if (in.take(Action::Camera)) {
        session::camera::CameraRecords& cameras = r.get<session::camera::CameraRecords>();
        client::session::next_camera(cameras.camera_mode, cameras.chase_camera);
    }
    if (in.take(Action::DebugOverlay)) keep.debug_overlay = !keep.debug_overlay;
    if (in.take(Action::TunePanel)) toggle_tune_panel(r, now, context.user_interfaces);
    if (in.take(Action::Menu)) {
        pause(r);
        return common::steps::Goes::ends;
    }
    if (in.take(Action::NextTrack) &&
        (!session || client::input::offers_next_track(client::session::view_of(session),
                                                      r.get<session::SessionRecords>().campaign))) {
        // Asked for, the step ends here as play is left.
        if (next_track(r)) return common::steps::Goes::ends;
    }
    const bool held = in.is_held(Action::Leaderboard);
    if (held && !keep.leaderboard_held) keep.tab_scroll = 0;
    keep.leaderboard_held = held;
    return common::steps::Goes::on;
}

}  // namespace client::app
