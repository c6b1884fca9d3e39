// The update step's room-link duties: one tick (resends, the clock
// message), then every received message to the handler in arrival order.
#include "client/net/upkeep.hpp"

#include "client/app/game.hpp"

namespace client::net {

void link_upkeep(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (!game.session || !game.session->net) return;
    game.session->net->tick(context.dt);
    std::vector<::client::net::ServerMessage> messages = game.session->net->receive_all();
    for (auto& message : messages) {
        // A message may end the session (a rejection, a track change).
        if (!game.session) break;
        game.handle_message(std::move(message), context);
    }
}

}  // namespace client::net
