#include "client/app/settings_sharing.hpp"

#include "client/app/game.hpp"
#include "client/net/car_style_share.hpp"

namespace client::app {

client::net::NetworkClient* session_link(std::optional<client::session::Session>& session) {
    return session && session->net ? &*session->net : nullptr;
}

// adapter: to net::share_car_style
void share_car_style(Game& game) {
    client::net::share_car_style(game.room_link.room, session_link(game.session), game.settings.car_style());
}

}  // namespace client::app
