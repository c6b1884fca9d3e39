#include "client/app/relaunch.hpp"

#include <string>

#include "client/app/game.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/net/settings_sync.hpp"
#include "common/log.hpp"

namespace client::app {

bool idle_in_menu(GameState state, const client::session::BackdropSide* backdrop) {
    return state == GameState::MainMenu && (!backdrop || backdrop->on);
}

void relaunch_into(const std::filesystem::path& root, client::settings::SettingsSaving& saving,
                   client::settings::GameSettings& settings, client::account::AccountRecords& account_records,
                   client::net::RoomLink& room_link, client::session::RoomSide* room,
                   client::menu::MenuRecords& menus, double now,
                   client::settings::tune_panel::TuningRecords& tuning, client::audio::GameAudio& sound,
                   const GameHooks& hooks) {
    // The relaunch ends the process: what the game still holds goes to disk
    // first. Only a tuning change still waiting is written: an untouched
    // file is left as it was read.
    const auto flush = [&] {
        client::net::flush_settings({saving, settings, account_records.account, room_link.room,
                                     session_link(room), menus.status_line},
                                    now);
        tuning.overrides.flush(tuning.car_params, sound.sound_tune, tuning.car);
    };
    if (!hooks.relaunch) {
        account_records.updater.restart(root, flush);
        return;
    }
    flush();
    std::string why = hooks.relaunch(root);
    common::log::warn("velarkin_client::updater", "the update failed: {}", why);
    account_records.updater.status = client::account::updater::status::Failed{std::move(why)};
}

void check_updater(
    client::account::AccountRecords& account_records, GameState state,
    client::session::OfSession<client::session::BackdropSide, client::session::RoomSide> session,
    client::settings::SettingsSaving& saving, client::settings::GameSettings& settings,
    client::net::RoomLink& room_link, client::menu::MenuRecords& menus, Now now,
    client::settings::tune_panel::TuningRecords& tuning, client::audio::GameAudio& sound,
    const GameHooks& hooks) {
    if (auto root = account_records.pump_updater(idle_in_menu(state, session.get<client::session::BackdropSide>())))
        relaunch_into(*root, saving, settings, account_records, room_link,
                      session.get<client::session::RoomSide>(), menus, now.s, tuning, sound, hooks);
}

}  // namespace client::app
