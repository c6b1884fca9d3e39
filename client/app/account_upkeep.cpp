#include "client/app/account_upkeep.hpp"

#include "client/app/game.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/updater_pump.hpp"
#include "client/content/campaign.hpp"
#include "client/input/menu/actions.hpp"
#include "common/log.hpp"

namespace client::app {

namespace account_upkeep_detail {

// Once per backdrop, as soon as the account has settled whether anyone is
// signed in: the record run of its track. Until it comes, or when there is
// none, the author's recording drives the backdrop.
void ask_backdrop_ghost(Game& game) {
    if (!game.session || !game.session->backdrop) return;
    session::Session& s = *game.session;
    if (s.backdrop_ghost_asked || !s.board_track) return;
    const bool signed_out =
        std::holds_alternative<client::account::status::SignedOut>(game.account_records.account.status);
    if (game.account_records.account.signed_in()) game.account_records.account.load_ghost(*s.board_track);
    s.backdrop_ghost_asked = game.account_records.account.signed_in() || signed_out;
}

// The board of times of the campaign track the Cup and Track screens show,
// asked again only when the selection moves to another track.
void ask_selected_board(Game& game) {
    using ::client::menu::Screen;
    if (game.menus.menu.screen != Screen::Cup && game.menus.menu.screen != Screen::Track) return;
    if (!game.menus.progress_known || !game.account_records.account.signed_in()) return;
    const auto& maps = client::content::campaign::maps();
    const std::uint32_t selected = game.menus.menu.selected_campaign();
    if (selected >= maps.size()) return;
    client::account::AccountRecords& records = game.account_records;
    if (records.board_track == maps[selected].id) return;
    records.board_track = maps[selected].id;
    records.board_replays.clear();
    game.account_records.account.load_board(maps[selected].id);
}

}  // namespace account_upkeep_detail

void backdrop_ghost_and_board(Game& game) {
    using namespace account_upkeep_detail;
    ask_backdrop_ghost(game);
    ask_selected_board(game);
}
void pump_updater(Game& game) {
    // Whether a store installed this build is a look at the disk: only
    // while the updater can still report.
    const bool store = game.account_records.updater.receiver && client::account::updater::store_build();
    const auto installed = client::app::take_updater_reports(game.account_records.updater, store);
    if (!installed) {
        client::app::install_when_idle(game.account_records.updater, client::app::may_install_update(game));
        return;
    }
    // The relaunch ends the process: what the game still holds goes to disk
    // first.
    const auto flush = [&game] {
        game.flush_settings();
        app::save_tuning(game);
    };
    if (!game.hooks.relaunch) {
        game.account_records.updater.restart(*installed, flush);
        return;
    }
    flush();
    std::string why = game.hooks.relaunch(*installed);
    common::log::warn("velarkin_client::updater", "the update failed: {}", why);
    game.account_records.updater.status = client::account::updater::status::Failed{std::move(why)};
}

}  // namespace client::app
