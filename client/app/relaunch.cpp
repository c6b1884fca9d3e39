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

void relaunch_into(Game& game, const std::filesystem::path& root) {
    // The relaunch ends the process: what the game still holds goes to disk
    // first. Only a tuning change still waiting is written: an untouched
    // file is left as it was read.
    const auto flush = [&game] {
        client::net::flush_settings(
            {game.saving, game.settings, game.account_records.account, game.room_link.room,
             session_link(client::session::room_of(game.session)), game.menus.status_line},
            game.now);
        game.tuning.overrides.flush(game.tuning.car_params, game.sound.sound_tune, game.config.car);
    };
    if (!game.hooks.relaunch) {
        game.account_records.updater.restart(root, flush);
        return;
    }
    flush();
    std::string why = game.hooks.relaunch(root);
    common::log::warn("velarkin_client::updater", "the update failed: {}", why);
    game.account_records.updater.status = client::account::updater::status::Failed{std::move(why)};
}

}  // namespace client::app
