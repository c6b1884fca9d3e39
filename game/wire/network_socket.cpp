#include "game/wire/network_socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace game::wire {

namespace {

std::string reason(int error) {
    return std::system_category().message(error);
}

void close_socket(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

NetworkSocket& NetworkSocket::operator=(NetworkSocket&& other) noexcept {
    if (this != &other) {
        close_socket(socket_);
        socket_ = std::exchange(other.socket_, -1);
    }
    return *this;
}

NetworkSocket::~NetworkSocket() {
    close_socket(socket_);
}

common::Result<NetworkSocket> NetworkSocket::bind(std::string_view address) {
    const auto candidates = resolve_socket_addresses(address);
    if (!candidates) return std::unexpected(candidates.error());

    std::string last_error;
    for (const SocketAddress& candidate : *candidates) {
        const int family = candidate.family == SocketAddress::Family::v4 ? AF_INET : AF_INET6;
        const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error = fmt::format("could not open a UDP socket for {}: {}", candidate, reason(errno));
            continue;
        }
        sockaddr_storage os{};
        const auto length = static_cast<socklen_t>(to_os_address(candidate, os));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&os), length) != 0) {
            last_error = fmt::format("could not bind a UDP socket to {}: {}", candidate, reason(errno));
            close_socket(fd);
            continue;
        }
        NetworkSocket bound(fd);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            return common::fail(fmt::format("could not make the UDP socket on {} non-blocking: {}", candidate,
                                            reason(errno)));
        }
        return bound;
    }
    return common::fail(last_error);
}

common::Result<std::optional<Datagram>> NetworkSocket::recv_bytes() const {
    std::vector<std::uint8_t> buffer(max_datagram_size);
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const ssize_t received = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &from_length);
    if (received < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return std::optional<Datagram>();
        return common::fail(fmt::format("could not receive a datagram: {}", reason(error)));
    }
    const auto sender = from_os_address(from);
    if (!sender) return std::unexpected(sender.error());
    std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + received);
    return std::optional<Datagram>(Datagram{std::move(bytes), *sender});
}

common::Result<void> NetworkSocket::send_bytes_to(std::span<const std::uint8_t> bytes,
                                                  const SocketAddress& to) const {
    sockaddr_storage os{};
    const auto length = static_cast<socklen_t>(to_os_address(to, os));
    if (::sendto(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&os),
                 length) < 0) {
        return common::fail(fmt::format("could not send a datagram to {}: {}", to, reason(errno)));
    }
    return {};
}

common::Result<SocketAddress> NetworkSocket::local_address() const {
    sockaddr_storage os{};
    socklen_t length = sizeof os;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&os), &length) != 0) {
        return common::fail(fmt::format("could not read the socket's own address: {}", reason(errno)));
    }
    return from_os_address(os);
}

}  // namespace game::wire
