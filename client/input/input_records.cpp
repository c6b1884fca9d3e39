#include "client/input/input_records.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "client/hud/run_lines.hpp"
#include "client/input/events.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/play_keys.hpp"
#include "client/input/session_links.hpp"
#include "common/log.hpp"

namespace client::input {

namespace {

constexpr std::string_view PADS_LOG = "velarkin_client::pads";
constexpr std::string_view PLAY_LOG = "velarkin_client";
constexpr std::uint8_t PAD_COLUMN = 2;
constexpr std::uint8_t WHEEL_COLUMN = 3;

using settings::InputKind;

// The controls screen's capture: one result at most per step.
MenuPads capture_step(InputRecords& inputs, ::client::menu::Menu& menu, bool for_wheel) {
    PadKeep& keep = inputs.pad_keep;
    if (keep.capture && keep.capture->for_wheel != for_wheel) keep.capture.reset();
    if (!keep.capture) keep.capture = fresh_capture(for_wheel, inputs.gamepads->connected());

    const std::vector<PadEvent> events = inputs.gamepads->drain();
    const std::optional<Capture::Verdict> verdict = watch_capture(*keep.capture, events);
    if (!verdict) return {};

    std::optional<std::string> text;
    if (const auto* bind = std::get_if<settings::PadBind>(&*verdict)) {
        std::string written = bind->text();
        // A text the settings could not read back would bind nothing; the
        // capture waits for another input instead.
        if (!settings::PadBind::parse(written)) {
            common::log::warn(PADS_LOG, "the controls screen cannot bind {}: its text does not read back",
                              written);
            return {};
        }
        text = std::move(written);
    }
    // The rest of the burst is spent: one capture per step, nothing of it
    // reaches the menus.
    inputs.window.input_device = for_wheel ? InputKind::wheel : InputKind::gamepad;
    keep.stick.locked = true;

    const settings::Action action = menu.capture->first;
    menu.capture.reset();
    if (menu.screen == ::client::menu::Screen::WheelSetup) {
        ++menu.wheel_step;
        if (menu.wheel_step < WHEEL_SETUP_STEPS)
            menu.capture = std::pair{wheel_setup_action(menu.wheel_step), WHEEL_COLUMN};
    }
    const bool goes_on =
        menu.capture && (menu.capture->second == PAD_COLUMN || menu.capture->second == WHEEL_COLUMN);
    if (!goes_on) keep.capture.reset();
    if (!text) return {};
    MenuPads pads;
    pads.bind = ::client::menu::act::BindPad{*text, for_wheel ? WHEEL_COLUMN : PAD_COLUMN, action};
    return pads;
}

void chat_shown(session::ThisRun* this_run, const client::session::SessionView& s,
                const settings::GameSettings& settings) {
    if (!this_run) {
        common::log::info(PLAY_LOG, "the chat is hidden until the next run");
        return;
    }
    const bool racing = s.run && s.run->phase == game::race::Phase::Racing;
    const bool now_shown = hud::chat_visible(true, this_run->chat_shown, settings.chat_shown,
                                             s.room->status.has_value(), s.run != nullptr, racing);
    this_run->chat_shown = !now_shown;
    common::log::info(PLAY_LOG, "the chat is {} until the next run", now_shown ? "hidden" : "shown");
}

bool mute(const session::RoomSide* room, const hud::HudRecords& hud_records, bool board_held,
          const ::client::menu::TabView& tab_view, std::optional<game::wire::PlayerId> own_id,
          settings::GameSettings& settings) {
    if (!room || !room->net || !hud_records.standings) return false;
    const bool results =
        room->room_state && room->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    if (!board_held && !results) return false;
    const auto& rows = hud_records.standings->rows;
    const std::optional<std::size_t> pick = tab_view.pick;
    if (!pick || *pick >= rows.size()) return false;
    const auto& row = rows[*pick];
    if (own_id && row.player == *own_id) return false;
    // The row's name as the room sent it: the chat and the tab screen match
    // the muted names against the same bytes.
    common::log::info(PLAY_LOG, "{}", toggle_mute(settings.muted, row.name));
    return true;
}

}  // namespace

void InputRecords::rumble_pads(float dt, bool playing, float vibration) {
    if (!gamepads) return;
    rumble.apply(dt, playing, vibration, gamepads->motors());
}

std::optional<::client::menu::MenuKey> InputRecords::repeat_menu_key(bool in_main_menu, float dt) {
    if (!in_main_menu) {
        window.held_menu_key.reset();
        return std::nullopt;
    }
    if (!window.held_menu_key) return std::nullopt;
    window.key_repeat_timer -= dt;
    if (window.key_repeat_timer > 0.0f) return std::nullopt;
    window.key_repeat_timer = MENU_REPEAT_S;
    return *window.held_menu_key;
}

MenuPads InputRecords::menu_pads(::client::menu::Menu& menu, const settings::GameSettings& settings,
                                 float dt) {
    const auto& pending = menu.capture;
    const bool pad_pending = pending && (pending->second == PAD_COLUMN || pending->second == WHEEL_COLUMN);
    if (!pad_pending && pad_keep.capture) {
        pad_keep.capture.reset();
        return {};
    }
    if (!gamepads) return {};
    if (pad_pending) return capture_step(*this, menu, pending->second == WHEEL_COLUMN);

    if (pad_keep.wheel_binds_read != settings.wheel_binds) {
        pad_keep.wheels = settings.wheel_devices();
        pad_keep.wheel_binds_read = settings.wheel_binds;
    }
    const std::vector<std::string>& wheels = pad_keep.wheels;
    const std::vector<PadEvent> events = gamepads->drain();
    ButtonKeys pressed = menu_button_keys(events, wheels);
    const MenuStick stick = menu_stick(gamepads->connected(), wheels);
    if (const auto key = pad_keep.stick.step(stick.h, stick.v, dt)) pressed.keys.push_back(*key);
    if (pressed.keys.empty()) return {};
    window.input_device = stick.wheel || pressed.from_wheel ? InputKind::wheel : InputKind::gamepad;
    MenuPads pads;
    pads.keys = std::move(pressed.keys);
    return pads;
}

PadsRead InputRecords::read_pads(const settings::GameSettings& settings, bool leaderboard_pickable) {
    if (!gamepads) return {};
    const std::vector<PadEvent> events = gamepads->drain();
    PadsRead read;
    read.button =
        std::ranges::any_of(events, [](const PadEvent& e) { return e.kind == PadEvent::Kind::button; });
    std::ranges::copy(play_button_keys(events), std::back_inserter(input.pad_menu_keys));
    const PlayPadsOut used =
        read_play_pads(pad_keep.play, input, settings, gamepads->connected(), events, leaderboard_pickable);
    read.in_use = used.pad_in_use;
    if (used.wheel_in_use)
        window.input_device = InputKind::wheel;
    else if (used.pad_in_use)
        window.input_device = InputKind::gamepad;
    return read;
}

std::vector<::client::menu::MenuKey> InputRecords::finish_pad_keys(bool finish_menu_up, float dt) {
    std::vector<::client::menu::MenuKey> keys = std::exchange(input.pad_menu_keys, {});
    if (!finish_menu_up) return {};
    if (const auto key = pad_keep.stick.step(pad_keep.play.menu_h, pad_keep.play.menu_v, dt))
        keys.push_back(*key);
    return keys;
}

void InputRecords::leaderboard_pick(::client::menu::MenuRecords& menus, const session::RoomSide* room,
                                    const hud::HudRecords& hud_records,
                                    const settings::GameSettings& settings, bool finish_menu_up) {
    PlayPads& play = pad_keep.play;
    const float before = std::exchange(play.dpad_vertical_before, play.dpad_vertical);
    if (!leaderboard_pickable(room, hud_records, pad_keep.leaderboard_held) || finish_menu_up) return;
    if (!(std::abs(before) <= 0.5f)) return;
    if (play.dpad_vertical > 0.5f) menu::move_tab_pick(menus, -1, room, hud_records, *this, settings);
    if (play.dpad_vertical < -0.5f) menu::move_tab_pick(menus, +1, room, hud_records, *this, settings);
}

bool InputRecords::play_keys(session::ThisRun* this_run, const client::session::SessionView& session,
                             hud::HudRecords& hud_records, const ::client::menu::TabView& tab_view,
                             std::optional<game::wire::PlayerId> own_id, settings::GameSettings& settings) {
    using settings::Action;
    bool changed = false;
    if (input.take(Action::ChatShown)) chat_shown(this_run, session, settings);
    if (input.take(Action::Mute))
        changed = mute(session.room, hud_records, pad_keep.leaderboard_held, tab_view, own_id, settings);
    if (input.take(Action::AssistsPanel)) hud_records.assists_detailed = !hud_records.assists_detailed;
    return changed;
}

}  // namespace client::input
