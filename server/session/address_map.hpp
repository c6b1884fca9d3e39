#pragma once
// Maps keyed by a sender's socket address. The hash is keyed with a random
// number drawn when the map is made, so that senders cannot choose addresses
// that pile up in one bucket.

#include <cstdint>
#include <random>
#include <unordered_map>

#include "game/wire/socket_address.hpp"

namespace server::session {

struct AddressHash {
    std::uint64_t key = std::random_device{}() | (std::uint64_t(std::random_device{}()) << 32);

    std::size_t operator()(const game::wire::SocketAddress& a) const noexcept {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            low |= std::uint64_t(a.ip[j]) << (8 * j);
            high |= std::uint64_t(a.ip[8 + j]) << (8 * j);
        }
        const std::uint64_t head =
            key ^ (std::uint64_t(a.family) << 56) ^ (std::uint64_t(a.port) << 40) ^ a.scope_id;
        if (a.family == game::wire::SocketAddress::Family::v4)
            return static_cast<std::size_t>(mix(head ^ low));
        return static_cast<std::size_t>(mix(mix(head ^ low) ^ high ^ (std::uint64_t(a.flowinfo) << 20)));
    }

    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

template <class T>
using AddressMap = std::unordered_map<game::wire::SocketAddress, T, AddressHash>;

}  // namespace server::session
