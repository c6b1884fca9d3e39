#pragma once
// The input relay's datagrams: relayed input runs joined where they continue
// each other, cut to fit, and packed into as few datagrams as the budget of
// 1100 encoded bytes allows, none over 1200 bytes once framed.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/wire/messages/server_message.hpp"

namespace server::session {

inline constexpr std::uint64_t DATAGRAM_LIMIT = 1200;

using DatagramBytes = std::vector<std::uint8_t>;

// The relays (any order; one driver's in the order queued) as datagrams in
// sending order. The acknowledgement rides in the first one only; no relays
// give no datagram.
std::vector<DatagramBytes> relay_datagrams(std::vector<game::wire::messages::InputRelay> relays,
                                           std::optional<game::wire::messages::InputsHeld> ack);

// A relay's encoded size, as its encoding would take it.
std::uint64_t relay_size(const game::wire::messages::InputRelay& relay);

// One message the server built, encoded and framed. A message that does not
// encode or comes out over the datagram limit stops the server.
DatagramBytes datagram(const game::wire::messages::ServerMessage& message);

}  // namespace server::session
