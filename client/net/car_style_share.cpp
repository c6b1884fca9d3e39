#include "client/net/car_style_share.hpp"

#include <algorithm>

#include "client/app/game.hpp"
#include "common/log.hpp"

namespace client::net {

void share_car_style(Game& game) {
    const game::wire::style::CarStyle look = game.settings.car_style();
    if (!game.session || !game.net_room.own_id) return;
    auto& players = game.net_room.players;
    const auto own = std::find_if(players.begin(), players.end(),
                                  [&](const auto& listed) { return listed.id == *game.net_room.own_id; });
    if (own == players.end()) return;
    if (own->style == look || !game.session->net) return;
    common::log::info("velarkin_client", "telling the room how the car looks now");
    own->style = look;
    game.session->net->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::SetCarStyle{look}});
}

}  // namespace client::net
