#pragma once
// Small helpers for the message tests: encoding to bytes and hex text.

#include <cstdint>
#include <string_view>
#include <vector>

#include "game/wire/network_socket.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages::testing {

using Bytes = std::vector<std::uint8_t>;

template <class Message>
Bytes bytes_of(const Message& message) {
    Writer w(static_cast<std::size_t>(encoded_size(message)));
    encode(w, message);
    return std::move(w).take();
}

// "0D 00 00 00" → the four bytes; blanks are ignored.
inline Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes u64_bytes(std::uint64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

}  // namespace game::wire::messages::testing
