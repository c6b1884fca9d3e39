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

void RecentConnects::note(const game::wire::SocketAddress& addr, GuardInstant now) {
    if (at_.size() >= MAX_CONNECTING && !at_.contains(addr)) {
        std::erase_if(at_, [&](const auto& entry) { return now - entry.second >= CONNECTING_FOR; });
        if (at_.size() >= MAX_CONNECTING) return;
    }
    at_.insert_or_assign(addr, now);
}

bool RecentConnects::contains(const game::wire::SocketAddress& addr, GuardInstant now) const {
    const auto found = at_.find(addr);
    return found != at_.end() && now - found->second < CONNECTING_FOR;
}

bool NoticeRation::take(const game::wire::SocketAddress& addr, std::size_t per_second, GuardInstant now) {
    if (const auto found = told_.find(addr); found != told_.end() && now - found->second < NOTICE_EVERY)
        return false;
    if (!total_.take(per_second, now)) return false;
    // Only the addresses told within the last window are kept: at most
    // `per_second` of them.
    std::erase_if(told_, [&](const auto& entry) { return now - entry.second >= NOTICE_EVERY; });
    told_.insert_or_assign(addr, now);
    return true;
}

}  // namespace server::session
