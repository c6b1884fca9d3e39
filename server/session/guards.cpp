#include "server/session/guards.hpp"

#include <fmt/format.h>

#include "common/log.hpp"

namespace server::session {

std::string outside_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    out.reserve(text.size());
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool continuation = (byte & 0xC0) == 0x80;
        if (!continuation) {
            if (chars == max_chars) break;
            ++chars;
        }
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F, the second set of control characters.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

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

bool LineLimiter::admit(std::string_view kind, GuardInstant now) {
    report(now);
    auto found = kinds_.find(kind);
    if (found == kinds_.end()) found = kinds_.emplace(std::string(kind), Window{now, 0, 0}).first;
    Window& window = found->second;
    if (window.written < LINES_PER_WINDOW) {
        ++window.written;
        return true;
    }
    ++window.left_out;
    ++left_out_;
    return false;
}

void LineLimiter::report(GuardInstant now) {
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        Window& window = it->second;
        if (now - window.start < LINE_WINDOW) {
            ++it;
            continue;
        }
        if (window.left_out > 0) {
            common::log::warn("server::session", "{} more lines like '{}' were left out", window.left_out,
                              it->first);
            left_out_ -= window.left_out;
        }
        it = kinds_.erase(it);
    }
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
