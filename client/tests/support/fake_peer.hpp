#pragma once
// A stand-in room server on the loopback for tests of the room link: a plain
// socket that reads what the client sends and answers what the test says.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"

namespace client::testing {

struct FakePeer {
    using CM = game::wire::messages::ClientMessage;
    using SM = game::wire::messages::ServerMessage;

    game::wire::NetworkSocket socket = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    game::wire::SocketAddress address = *socket.local_address();
    std::optional<game::wire::SocketAddress> client;

    // Every message waiting now; the client's address noted from them.
    std::vector<CM> drain() {
        std::vector<CM> out;
        for (int i = 0; i < 10'000; ++i) {
            auto got = socket.recv_bytes();
            if (!got || !*got) break;
            client = (*got)->from;
            auto plain = game::wire::unframe_message((*got)->bytes);
            if (!plain) continue;
            if (auto message = game::wire::messages::decode_client_message(*plain)) out.push_back(*message);
        }
        return out;
    }
    // The messages inside the reliable ones of `messages`, in order.
    static std::vector<CM> reliable_of(const std::vector<CM>& messages) {
        std::vector<CM> inner;
        for (const CM& m : messages)
            if (const auto* r = std::get_if<CM::Reliable>(&m.value)) inner.push_back(*r->message);
        return inner;
    }
    void send(const SM& message) const { ASSERT_TRUE(socket.send_to(message, *client).has_value()); }
    void send_bytes(std::span<const std::uint8_t> bytes) const {
        ASSERT_TRUE(socket.send_bytes_to(bytes, *client).has_value());
    }
};

}  // namespace client::testing
