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
#include "server/session/address_map.hpp"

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

// Addresses that said Connect and are not admitted yet (a connect held back
// by the limits, one whose ticket is being redeemed, one refused): for a
// while after, what they send is a join under way, not a driver the server
// forgot. At most MAX_CONNECTING are kept; past that a connect is not noted.
inline constexpr auto CONNECTING_FOR = std::chrono::seconds(12);
inline constexpr std::size_t MAX_CONNECTING = 4096;

class RecentConnects {
public:
    void note(const game::wire::SocketAddress& addr, GuardInstant now);
    void forget(const game::wire::SocketAddress& addr) { at_.erase(addr); }
    bool contains(const game::wire::SocketAddress& addr, GuardInstant now) const;

private:
    AddressMap<GuardInstant> at_;
};

// The notices to addresses the server holds no record of: one an address
// every NOTICE_EVERY at most, and no more than a limit a second in all, so
// that forged senders cannot turn them into a flood.
inline constexpr auto NOTICE_EVERY = std::chrono::seconds(1);

class NoticeRation {
public:
    bool take(const game::wire::SocketAddress& addr, std::size_t per_second, GuardInstant now);

private:
    AddressMap<GuardInstant> told_;
    RateWindow total_;
};

}  // namespace server::session
