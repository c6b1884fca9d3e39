#pragma once
// An IPv4 or IPv6 socket address: where a datagram came from or goes to.
// A plain value, ordered (IPv4 before IPv6, then by address, then by port), so
// that it can key the server's maps of connected drivers.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/error.hpp"

struct sockaddr;
struct sockaddr_storage;

namespace game::wire {

struct SocketAddress {
    enum class Family : std::uint8_t { v4, v6 };

    Family family = Family::v4;
    std::array<std::uint8_t, 16> ip{};  // IPv4 uses the first four bytes
    std::uint16_t port = 0;
    std::uint32_t flowinfo = 0;  // IPv6 only
    std::uint32_t scope_id = 0;  // IPv6 only

    bool operator==(const SocketAddress&) const = default;
    // Field by field in declaration order, as the defaulted form would; spelled
    // out since libc++ 16 has no three-way comparison of std::array.
    std::strong_ordering operator<=>(const SocketAddress& other) const {
        if (const auto c = family <=> other.family; c != 0) return c;
        for (std::size_t i = 0; i < ip.size(); ++i) {
            if (const auto c = ip[i] <=> other.ip[i]; c != 0) return c;
        }
        if (const auto c = port <=> other.port; c != 0) return c;
        if (const auto c = flowinfo <=> other.flowinfo; c != 0) return c;
        return scope_id <=> other.scope_id;
    }

    static SocketAddress v4(std::array<std::uint8_t, 4> ip, std::uint16_t port);
    static SocketAddress v6(std::array<std::uint8_t, 16> ip, std::uint16_t port);

    // "127.0.0.1:5000", "[::1]:5000", "[fe80::1%2]:5000".
    std::string to_string() const;
};

// Resolves "host:port" (a name, an IPv4 address, or an IPv6 address in
// brackets) to every socket address it names, in the resolver's order.
common::Result<std::vector<SocketAddress>> resolve_socket_addresses(std::string_view text);

// Conversions to and from the operating system's form. The size returned is
// the length to pass with it; reading refuses families other than IPv4/IPv6.
unsigned to_os_address(const SocketAddress& address, sockaddr_storage& out);
common::Result<SocketAddress> from_os_address(const sockaddr_storage& in);

}  // namespace game::wire

template <>
struct fmt::formatter<game::wire::SocketAddress> : fmt::formatter<std::string_view> {
    auto format(const game::wire::SocketAddress& a, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(a.to_string(), ctx);
    }
};
