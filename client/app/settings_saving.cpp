// Settings are written debounced: a change marks them and sets the write
// 0.7 s ahead, every further change pushes it on, and the paths that end the
// program flush them first.
#include "client/app/game.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/upkeep.hpp"
#include "client/net/car_style_share.hpp"
#include "client/settings/unsaved.hpp"
#include "common/log.hpp"

namespace client::app {

void Game::settings_changed() {
    // A stop that cannot wait for this thread writes them from here.
    client::settings::unsaved::keep(settings);
    saving.dirty = true;
    menus.status_line = "Saving...";
    saving.save_at = now + client::app::SETTINGS_SAVE_DELAY_S;
    common::log::debug("velarkin_client::settings", "settings changed: written in {} s unless changed again",
                       client::app::SETTINGS_SAVE_DELAY_S);
}

void Game::flush_settings() {
    if (saving.dirty) save_settings();
}

void Game::save_settings() {
    saving.dirty = false;
    const std::uint64_t seconds = client::settings::unsaved::unix_seconds();
    settings.updated_at = seconds;
    const auto saved = settings.save();
    if (saved) client::settings::unsaved::written();
    if (!saved) {
        // Kept marked, so the change is tried again shortly and by the flush
        // at exit instead of being lost.
        common::log::warn("velarkin_client", "{}", saved.error().message);
        saving.dirty = true;
        saving.save_at = now + client::app::SETTINGS_RETRY_S;
        menus.status_line = saved.error().message;
    }
    client::app::account_save_settings(*this, settings.account_json(), seconds);
    if (saved && !account_records.account.token)
        menus.status_line = "Saved on this computer. Sign in to keep it on your account.";
    client::app::share_car_style(*this);
}

}  // namespace client::app

namespace client::app {

void share_car_style(Game& game) {
    client::net::NetworkClient* link = game.session && game.session->net ? &*game.session->net : nullptr;
    client::net::share_car_style(game.room_link.room, link, game.settings.car_style());
}

}  // namespace client::app
