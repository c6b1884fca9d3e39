#pragma once
// Sign-in tickets: an official server names a driver by the one-time ticket
// the game got for its signed-in player. The ticket is redeemed with the
// records service on a thread of its own ("ticket-<address>"), which sends
// exactly one answer back to the loop and ends. The ticket and the secret
// are never logged.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/wire/socket_address.hpp"
#include "server/official/official.hpp"
#include "server/session/channel.hpp"
#include "server/session/session.hpp"

namespace server::identity {

// The redeem request: {"nonce":…,"server_addrs":[…]}, compact.
std::string redeem_body(std::string_view ticket, const std::vector<std::string>& public_addrs);

// Redeems the ticket over the link; the answer to hand to the loop.
session::TicketAnswer redeem_ticket(const official::Official& link, const game::wire::SocketAddress& addr,
                                    std::string ticket);

// Starts the detached ticket thread. Stops the process when it cannot start.
void start_ticket_thread(std::shared_ptr<const official::Official> link, game::wire::SocketAddress addr,
                         std::string ticket, session::Sender<session::TicketAnswer> answers);

}  // namespace server::identity
