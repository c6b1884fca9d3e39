#include "client/account/seams.hpp"

#include "client/app/game.hpp"
#include "client/app/seams.hpp"
#include "client/app/updater_pump.hpp"
#include "client/input/menu/actions.hpp"
#include "common/log.hpp"

namespace velarkin_client::account {

void backdrop_ghost_and_board(Game&) {}
void pump_updater(Game& game) {
    // Whether a store installed this build is a look at the disk: only
    // while the updater can still report.
    const bool store = game.updater.receiver && client::account::updater::store_build();
    const auto installed = client::app::take_updater_reports(game.updater, store);
    if (!installed) {
        client::app::install_when_idle(game.updater, client::app::may_install_update(game));
        return;
    }
    // The relaunch ends the process: what the game still holds goes to disk
    // first.
    const auto flush = [&game] {
        game.flush_settings();
        app::save_tuning(game);
    };
    if (!game.hooks.relaunch) {
        game.updater.restart(*installed, flush);
        return;
    }
    flush();
    std::string why = game.hooks.relaunch(*installed);
    common::log::warn("velarkin_client::updater", "the update failed: {}", why);
    game.updater.status = client::account::updater::status::Failed{std::move(why)};
}

}  // namespace velarkin_client::account
