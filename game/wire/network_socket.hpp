#pragma once
// The UDP socket client and room server talk through: one framed message per
// datagram. It holds the operating-system socket and nothing else, so one
// socket may be shared between a sending and a receiving thread.
//
// A message set takes part by providing, next to its type, the function that
// writes it with the record encoding, found by argument-dependent lookup:
//
//     void encode(Writer& w, const ServerMessage& message);

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/error.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/record.hpp"
#include "game/wire/socket_address.hpp"

namespace game::wire {

// One received datagram: exactly the bytes received, and who sent them.
struct Datagram {
    std::vector<std::uint8_t> bytes;
    SocketAddress from;
};

// The bytes of a message's record encoding, before framing. Never fails.
template <class Message>
std::uint64_t encoded_size(const Message& message) {
    Writer counter = Writer::counting();
    encode(counter, message);
    return counter.size();
}

class NetworkSocket {
public:
    // Binds to the first address the text resolves to that accepts the bind
    // ("0.0.0.0:0" lets the system choose the port), then makes the socket
    // non-blocking.
    static common::Result<NetworkSocket> bind(std::string_view address);

    NetworkSocket(NetworkSocket&& other) noexcept : socket_(std::exchange(other.socket_, -1)) {}
    NetworkSocket& operator=(NetworkSocket&& other) noexcept;
    NetworkSocket(const NetworkSocket&) = delete;
    NetworkSocket& operator=(const NetworkSocket&) = delete;
    ~NetworkSocket();

    // One datagram, or nothing when none is waiting (or a blocking socket's
    // read time-out passed).
    common::Result<std::optional<Datagram>> recv_bytes() const;

    // Sends the bytes as one datagram.
    common::Result<void> send_bytes_to(std::span<const std::uint8_t> bytes, const SocketAddress& to) const;

    // The message's record encoding, framed for a datagram.
    template <class Message>
    static common::Result<std::vector<std::uint8_t>> serialize_message(const Message& message) {
        const std::uint64_t size = encoded_size(message);
        Writer writer(static_cast<std::size_t>(size));
        encode(writer, message);
        auto framed = frame_message(writer.written());
        if (!framed)
            return common::fail(fmt::format("could not encode a message: {}", framed.error().message));
        return framed;
    }

    // Encodes, frames and sends one message; nothing is sent when encoding fails.
    template <class Message>
    common::Result<void> send_to(const Message& message, const SocketAddress& to) const {
        const auto bytes = serialize_message(message);
        if (!bytes) return std::unexpected(bytes.error());
        return send_bytes_to(*bytes, to);
    }

    // The address the socket is bound to.
    common::Result<SocketAddress> local_address() const;

    // The operating-system socket, for its owner to change the blocking mode
    // or the read time-out.
    int socket() const { return socket_; }

private:
    explicit NetworkSocket(int socket) : socket_(socket) {}

    int socket_ = -1;
};

}  // namespace game::wire
