#include "game/wire/network_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <fcntl.h>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using game::wire::NetworkSocket;
using game::wire::Reader;
using game::wire::SocketAddress;
using game::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

// A small message set of two variants, as the real ones are written.
struct Greeting {
    std::uint32_t lap = 0;
    std::string text;
};

void encode(Writer& w, const Greeting& g) {
    w.variant(1);
    w.u32(g.lap);
    w.text(g.text);
}

Greeting decode_greeting(Reader& r) {
    Greeting g;
    r.variant("Greeting", 2);
    g.lap = r.u32();
    g.text = r.text();
    return g;
}

NetworkSocket bound(const char* address) {
    auto socket = NetworkSocket::bind(address);
    if (!socket) ADD_FAILURE() << socket.error().message;
    return std::move(*socket);
}

// A datagram sent on the loopback may take a moment to be readable.
game::wire::Datagram receive(const NetworkSocket& socket) {
    for (int i = 0; i < 200; ++i) {
        auto got = socket.recv_bytes();
        if (!got) ADD_FAILURE() << got.error().message;
        if (got && *got) return std::move(**got);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no datagram arrived";
    return {};
}

TEST(NetworkSocket, SendsAndReceivesDatagramsOnTheLoopback) {
    const NetworkSocket server = bound("127.0.0.1:0");
    const NetworkSocket client = bound("127.0.0.1:0");
    const SocketAddress server_address = server.local_address().value();
    const SocketAddress client_address = client.local_address().value();
    EXPECT_NE(server_address.port, 0);
    EXPECT_EQ(server_address.to_string(), fmt::format("127.0.0.1:{}", server_address.port));

    const Bytes raw{0, 1, 2, 255};
    ASSERT_TRUE(client.send_bytes_to(raw, server_address).has_value());
    const auto first = receive(server);
    EXPECT_EQ(first.bytes, raw);
    EXPECT_EQ(first.from, client_address);

    const Greeting hello{.lap = 3, .text = "hello from lap three"};
    ASSERT_TRUE(client.send_to(hello, server_address).has_value());
    const auto second = receive(server);
    const auto encoded = game::wire::unframe_message(second.bytes);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
    EXPECT_EQ(encoded->size(), game::wire::encoded_size(hello));
    Reader r(*encoded);
    const auto back = r.finish(decode_greeting(r));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->lap, 3u);
    EXPECT_EQ(back->text, hello.text);
}

TEST(NetworkSocket, ReceivingWithNothingWaitingGivesNothing) {
    const NetworkSocket socket = bound("0.0.0.0:0");
    EXPECT_NE(socket.local_address().value().port, 0);
    const auto at_once = socket.recv_bytes();
    ASSERT_TRUE(at_once.has_value()) << at_once.error().message;
    EXPECT_FALSE(at_once->has_value());

    // The client's reader thread switches the socket to blocking reads with a
    // time-out; a time-out that passes is not an error either.
    const int fd = socket.socket();
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
    const timeval timeout{.tv_sec = 0, .tv_usec = 100'000};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);
    const auto after_timeout = socket.recv_bytes();
    ASSERT_TRUE(after_timeout.has_value()) << after_timeout.error().message;
    EXPECT_FALSE(after_timeout->has_value());
}

TEST(NetworkSocket, BindReportsWhyItFailed) {
    const NetworkSocket taken = bound("127.0.0.1:0");
    const std::string in_use = taken.local_address().value().to_string();
    const struct {
        std::string address;
        std::string message;
    } cases[] = {
        {"127.0.0.1", "the address \"127.0.0.1\" has no port"},
        {"127.0.0.1:", "the address \"127.0.0.1:\" has an invalid port"},
        {"127.0.0.1:65536", "the address \"127.0.0.1:65536\" has an invalid port"},
        {"127.0.0.1:12x", "the address \"127.0.0.1:12x\" has an invalid port"},
        {in_use, "could not bind a UDP socket to " + in_use + ": Address already in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto socket = NetworkSocket::bind(c.address);
        ASSERT_FALSE(socket.has_value());
        EXPECT_EQ(socket.error().message, c.message);
    }
}

TEST(SocketAddress, ResolvesNumericAddressesAndShowsThemInTheirUsualForm) {
    const auto v4 = game::wire::resolve_socket_addresses("10.1.2.3:4000");
    ASSERT_TRUE(v4.has_value()) << v4.error().message;
    ASSERT_EQ(v4->size(), 1u);
    EXPECT_EQ(v4->front(), SocketAddress::v4({10, 1, 2, 3}, 4000));
    EXPECT_EQ(v4->front().to_string(), "10.1.2.3:4000");

    const auto v6 = game::wire::resolve_socket_addresses("[::1]:5");
    ASSERT_TRUE(v6.has_value()) << v6.error().message;
    ASSERT_EQ(v6->size(), 1u);
    EXPECT_EQ(v6->front().to_string(), "[::1]:5");
    EXPECT_LT(v4->front(), v6->front());
}

// The order that keys the server's maps: IPv4 before IPv6, then by address
// bytes from the first, then by port, then by the IPv6 flow and scope.
TEST(SocketAddress, OrdersByFamilyThenAddressThenPort) {
    const std::array<std::uint8_t, 16> link_local{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::array<std::uint8_t, 16> multicast{0xff};
    SocketAddress scoped = SocketAddress::v6(link_local, 9);
    scoped.scope_id = 2;
    const std::vector<SocketAddress> ascending{
        SocketAddress::v4({9, 0, 0, 1}, 65535), SocketAddress::v4({10, 0, 0, 0}, 1),
        SocketAddress::v4({10, 0, 0, 0}, 2),    SocketAddress::v4({10, 0, 0, 255}, 0),
        SocketAddress::v6(link_local, 9),       scoped,
        SocketAddress::v6(multicast, 0),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j) << i << " against " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " against " << j;
        }
    }
}

}  // namespace
