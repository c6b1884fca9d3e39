// Settings are written debounced (settings/saving.hpp): a change marks them
// and sets the write a little ahead, every further change pushes it on, and
// the paths that end the program flush them first.
#include "client/app/game.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/net/settings_sync.hpp"

namespace client::app {

// adapter: to saving.changed
void Game::settings_changed() {
    saving.changed(settings, menus.status_line, now);
}

// adapter: to net::save_settings, when the settings are marked
void Game::flush_settings() {
    if (saving.dirty) save_settings();
}

// adapter: to net::save_settings
void Game::save_settings() {
    client::net::save_settings(
        {saving, settings, account_records.account, room_link.room, session_link(session), menus.status_line},
        now);
}

}  // namespace client::app
