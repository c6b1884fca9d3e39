#include "server/session/guards.hpp"

namespace server::session {

bool is_loopback(const game::wire::SocketAddress& addr) {
    using Family = game::wire::SocketAddress::Family;
    if (addr.family == Family::v4) return addr.ip[0] == 127;
    bool zero_head = true;
    for (std::size_t i = 0; i < 10; ++i) zero_head = zero_head && addr.ip[i] == 0;
    if (zero_head && addr.ip[10] == 0xFF && addr.ip[11] == 0xFF) return addr.ip[12] == 127;
    for (std::size_t i = 10; i < 15; ++i) zero_head = zero_head && addr.ip[i] == 0;
    return zero_head && addr.ip[15] == 1;
}

bool same_ip(const game::wire::SocketAddress& a, const game::wire::SocketAddress& b) {
    return a.family == b.family && a.ip == b.ip;
}

bool SendBudget::spend(std::uint64_t bytes) {
    if (acknowledged) return true;
    if (sent + bytes > SEND_FACTOR * received) return false;
    sent += bytes;
    return true;
}

void AdmissionLog::forget_before(GuardInstant now) {
    while (!entries_.empty() && now - entries_.front().at >= ADMISSION_WINDOW) entries_.pop_front();
}

std::size_t AdmissionLog::recent(const game::wire::SocketAddress& addr, GuardInstant now) {
    forget_before(now);
    std::size_t count = 0;
    for (const Entry& entry : entries_) count += same_ip(entry.addr, addr) ? 1 : 0;
    return count;
}

void AdmissionLog::note(const game::wire::SocketAddress& addr, GuardInstant now) {
    forget_before(now);
    entries_.push_back(Entry{addr, now});
}

bool RateWindow::take(std::size_t limit, GuardInstant now) {
    if (now - start_ >= std::chrono::seconds(1)) {
        start_ = now;
        count_ = 0;
    }
    if (count_ >= limit) return false;
    ++count_;
    return true;
}

}  // namespace server::session
