#include "client/net/car_style_share.hpp"

#include <algorithm>

#include "common/log.hpp"

namespace client::net {

void share_car_style(RoomRecords& room, NetworkClient* link, const game::wire::style::CarStyle& look) {
    if (!link || !room.own_id) return;
    auto& players = room.players;
    const auto own = std::find_if(players.begin(), players.end(),
                                  [&](const auto& listed) { return listed.id == *room.own_id; });
    if (own == players.end() || own->style == look) return;
    common::log::info("velarkin_client", "telling the room how the car looks now");
    own->style = look;
    link->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::SetCarStyle{look}});
}

}  // namespace client::net
