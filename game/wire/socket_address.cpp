#include "game/wire/socket_address.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace game::wire {

SocketAddress SocketAddress::v4(std::array<std::uint8_t, 4> ip, std::uint16_t port) {
    SocketAddress a;
    a.family = Family::v4;
    std::copy(ip.begin(), ip.end(), a.ip.begin());
    a.port = port;
    return a;
}

SocketAddress SocketAddress::v6(std::array<std::uint8_t, 16> ip, std::uint16_t port) {
    SocketAddress a;
    a.family = Family::v6;
    a.ip = ip;
    a.port = port;
    return a;
}

std::string SocketAddress::to_string() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family == Family::v4) {
        inet_ntop(AF_INET, ip.data(), text, sizeof text);
        return fmt::format("{}:{}", text, port);
    }
    inet_ntop(AF_INET6, ip.data(), text, sizeof text);
    if (scope_id != 0) return fmt::format("[{}%{}]:{}", text, scope_id, port);
    return fmt::format("[{}]:{}", text, port);
}

unsigned to_os_address(const SocketAddress& address, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (address.family == SocketAddress::Family::v4) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        std::memcpy(&v4.sin_addr, address.ip.data(), 4);
        std::memcpy(&out, &v4, sizeof v4);
        return sizeof v4;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    v6.sin6_flowinfo = htonl(address.flowinfo);
    v6.sin6_scope_id = address.scope_id;
    std::memcpy(&v6.sin6_addr, address.ip.data(), 16);
    std::memcpy(&out, &v6, sizeof v6);
    return sizeof v6;
}

common::Result<SocketAddress> from_os_address(const sockaddr_storage& in) {
    if (in.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &in, sizeof v4);
        std::array<std::uint8_t, 4> ip{};
        std::memcpy(ip.data(), &v4.sin_addr, 4);
        return SocketAddress::v4(ip, ntohs(v4.sin_port));
    }
    if (in.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &in, sizeof v6);
        std::array<std::uint8_t, 16> ip{};
        std::memcpy(ip.data(), &v6.sin6_addr, 16);
        SocketAddress a = SocketAddress::v6(ip, ntohs(v6.sin6_port));
        a.flowinfo = ntohl(v6.sin6_flowinfo);
        a.scope_id = v6.sin6_scope_id;
        return a;
    }
    return common::fail(
        fmt::format("invalid argument: a socket address of family {} is neither IPv4 nor IPv6",
                    static_cast<int>(in.ss_family)));
}

common::Result<std::vector<SocketAddress>> resolve_socket_addresses(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return common::fail(fmt::format("the address \"{}\" has no port", text));
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port_text.empty()) {
        return common::fail(fmt::format("the address \"{}\" has an invalid port", text));
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host_text(host);
    const std::string port_string = std::to_string(port);
    const int rc = getaddrinfo(host_text.c_str(), port_string.c_str(), &hints, &found);
    if (rc != 0) {
        return common::fail(fmt::format("could not resolve \"{}\": {}", text, gai_strerror(rc)));
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);

    std::vector<SocketAddress> out;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage storage{};
        std::memcpy(&storage, ai->ai_addr, ai->ai_addrlen);
        const auto address = from_os_address(storage);
        if (address && std::find(out.begin(), out.end(), *address) == out.end()) out.push_back(*address);
    }
    if (out.empty())
        return common::fail(fmt::format("the address \"{}\" resolves to no socket address", text));
    return out;
}

}  // namespace game::wire
