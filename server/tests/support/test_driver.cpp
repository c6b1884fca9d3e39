#include "server/tests/support/test_driver.hpp"

#include <poll.h>

#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "game/wire/datagram.hpp"
#include "game/wire/version.hpp"

namespace server::testing {

using game::wire::WireInput;

TestDriver::TestDriver(std::string ip)
    : socket_([&] {
          const std::string text = ip.find(':') != std::string::npos ? fmt::format("[{}]:0", ip) : ip + ":0";
          auto bound = game::wire::NetworkSocket::bind(text);
          if (!bound) throw std::runtime_error(bound.error().message);
          return std::move(*bound);
      }()) {
    address_ = *socket_.local_address();
    server_ = address_;
}

std::optional<ServerMessage> TestDriver::connect(std::uint16_t port, std::string name,
                                                 const ConnectOptions& options, milliseconds stall) {
    server_ = address_.family == SocketAddress::Family::v4
                  ? SocketAddress::v4({127, 0, 0, 1}, port)
                  : SocketAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, port);
    ClientMessage::Connect hello{
        std::move(name), options.version.empty() ? game::wire::version_text() : options.version,
        options.car,     options.flag,
        options.ticket,  options.style,
        options.mode};
    const auto answered = [&] {
        return find<ServerMessage::ConnectAccepted>() != nullptr ||
               find<ServerMessage::ConnectRejected>() != nullptr;
    };
    auto next_hello = Clock::now();
    wait_on_progress(
        answered, [&] { return datagrams.size(); }, stall,
        [&] {
            if (Clock::now() >= next_hello) {
                send(ClientMessage{hello});
                next_hello = Clock::now() + CONNECT_AGAIN;
            }
            pump(milliseconds(5));
        });
    if (const auto* accepted = find<ServerMessage::ConnectAccepted>()) {
        id = accepted->you;
        return ServerMessage{*accepted};
    }
    if (const auto* rejected = find<ServerMessage::ConnectRejected>()) return ServerMessage{*rejected};
    return std::nullopt;
}

void TestDriver::send(const ClientMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    send_bytes(*bytes);
}

void TestDriver::send_reliable(const ClientMessage& message) {
    send(ClientMessage{ClientMessage::Reliable{next_seq_++, message}});
}

void TestDriver::send_bytes(const std::vector<std::uint8_t>& bytes) {
    (void)socket_.send_bytes_to(bytes, server_);
}

void TestDriver::take(std::vector<std::uint8_t> bytes) {
    largest_datagram = std::max(largest_datagram, bytes.size());
    const auto content = game::wire::unframe_message(bytes);
    if (!content)
        throw std::runtime_error("the server sent an undecodable datagram: " + content.error().message);
    auto message = game::wire::messages::decode_server_message(*content);
    if (!message)
        throw std::runtime_error("the server sent an unreadable message: " + message.error().message);
    datagrams.push_back(Received{bytes, *message});

    ServerMessage inner = std::move(*message);
    if (auto* envelope = std::get_if<ServerMessage::Reliable>(&inner.value)) {
        if (!ack_reliable) return;
        send(ClientMessage{ClientMessage::Ack{envelope->seq}});
        if (!seen_.insert(envelope->seq).second) return;
        ServerMessage unwrapped = std::move(*envelope->message);
        inner = std::move(unwrapped);
    }
    if (auto* received = std::get_if<ServerMessage::InputsReceived>(&inner.value)) held = received->held;
    if (auto* relay = std::get_if<ServerMessage::Relay>(&inner.value)) {
        if (relay->ack) held = relay->ack;
        for (const auto& r : relay->relays) {
            auto& held = relayed[{r.player.value, r.run}];
            if (held.size() != r.first_tick) {
                ++relay_out_of_order;
                continue;
            }
            held.insert(held.end(), r.inputs.begin(), r.inputs.end());
        }
    }
    inbox.push_back(std::move(inner));
}

void TestDriver::pump(milliseconds for_time) {
    const auto deadline = Clock::now() + for_time;
    do {
        pollfd fd{socket_.socket(), POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        ::poll(&fd, 1, static_cast<int>(std::max<long>(left, 0)));
        while (true) {
            auto got = socket_.recv_bytes();
            if (!got || !*got) break;
            take(std::move((*got)->bytes));
        }
    } while (Clock::now() < deadline);
}

bool TestDriver::pump_until(const std::function<bool()>& done, milliseconds stall) {
    return wait_on_progress(
        done, [&] { return datagrams.size(); }, stall, [&] { pump(milliseconds(5)); });
}

WireInput input_at(std::uint32_t tick) {
    WireInput input;
    const auto steer = static_cast<std::uint16_t>(tick * 7919u);
    input.bytes[0] = static_cast<std::uint8_t>(steer & 0xFF);
    input.bytes[1] = static_cast<std::uint8_t>(steer >> 8);
    input.bytes[2] = static_cast<std::uint8_t>(tick % 251);
    return input;
}

ClientMessage inputs_message(std::uint32_t run, std::uint32_t first, std::uint32_t count) {
    ClientMessage::Inputs inputs;
    inputs.run = run;
    inputs.first_tick = first;
    for (std::uint32_t t = first; t < first + count; ++t) inputs.frames.push_back(input_at(t));
    inputs.progress = first + count;
    return ClientMessage{std::move(inputs)};
}

}  // namespace server::testing
