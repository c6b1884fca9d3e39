#include "client/account/account_records.hpp"

#include <variant>

#include "client/content/campaign.hpp"

namespace client::account {

std::vector<Event> AccountRecords::pump(double now) {
    take_saved_bests(saved_bests, account, now);
    return account.pump(now);
}

bool AccountRecords::ask_backdrop_ghost(const std::string& track) {
    const bool signed_out = std::holds_alternative<status::SignedOut>(account.status);
    if (account.signed_in()) account.load_ghost(track);
    return account.signed_in() || signed_out;
}

void AccountRecords::ask_selected_board(const client::menu::MenuRecords& menus) {
    using ::client::menu::Screen;
    if (menus.menu.screen != Screen::Cup && menus.menu.screen != Screen::Track) return;
    if (!menus.progress_known || !account.signed_in()) return;
    const auto& maps = client::content::campaign::maps();
    const std::uint32_t selected = menus.menu.selected_campaign();
    if (selected >= maps.size()) return;
    if (board_track == maps[selected].id) return;
    board_track = maps[selected].id;
    board_replays.clear();
    account.load_board(maps[selected].id);
}

std::optional<std::filesystem::path> AccountRecords::pump_updater(bool idle_in_menu) {
    return updater.pump(idle_in_menu && account.runs.empty());
}

void ask_selected_board(AccountRecords& account_records, const client::menu::MenuRecords& menus) {
    account_records.ask_selected_board(menus);
}

}  // namespace client::account
