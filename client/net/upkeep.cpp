// The update step's room-link duties: one tick (resends, the clock
// message), then every received message in arrival order.
#include "client/net/upkeep.hpp"

namespace client::net {

std::vector<ServerMessage> link_step(NetworkClient& link, float dt) {
    link.tick(dt);
    return link.receive_all();
}

}  // namespace client::net
