#pragma once
// What keeps outside senders from misusing the server: a cap on the lines
// their datagrams can write, the text of outside values in those lines, the
// send budget of an address that never acknowledged anything, and counters
// of admissions and answers over a window of time.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "common/line_limiter.hpp"
#include "game/wire/socket_address.hpp"

namespace server::session {

using GuardInstant = std::chrono::steady_clock::time_point;

using common::log::outside_text;

// Whether the address is a loopback address (127.0.0.0/8, ::1, or IPv4
// loopback mapped into IPv6).
bool is_loopback(const game::wire::SocketAddress& addr);
// Whether two addresses name the same host (the port aside).
bool same_ip(const game::wire::SocketAddress& a, const game::wire::SocketAddress& b);

// Lines caused by what senders send are capped per kind (the line's
// template), as every outside sender's lines are: the server's go to its
// session's log.
using common::log::LINE_WINDOW;
using common::log::LINES_PER_WINDOW;

struct LineLimiter : common::log::LineLimiter {
    LineLimiter() : common::log::LineLimiter("server::session") {}
};

// The budget of an address that has acknowledged nothing yet: at most
// SEND_FACTOR times the bytes received from it.
inline constexpr std::uint64_t SEND_FACTOR = 3;

struct SendBudget {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    bool acknowledged = false;

    // Whether `bytes` more may go out; counts them when they may.
    bool spend(std::uint64_t bytes);
};

// Admissions per IP over ADMISSION_WINDOW.
inline constexpr auto ADMISSION_WINDOW = std::chrono::seconds(10);

class AdmissionLog {
public:
    std::size_t recent(const game::wire::SocketAddress& addr, GuardInstant now);
    void note(const game::wire::SocketAddress& addr, GuardInstant now);

private:
    struct Entry {
        game::wire::SocketAddress addr;
        GuardInstant at;
    };
    void forget_before(GuardInstant now);
    std::deque<Entry> entries_;
};

// Events per second, in all.
class RateWindow {
public:
    bool take(std::size_t limit, GuardInstant now);

private:
    GuardInstant start_{};
    std::size_t count_ = 0;
};

}  // namespace server::session
