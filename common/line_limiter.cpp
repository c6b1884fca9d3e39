#include "common/line_limiter.hpp"

namespace common::log {

LineLimiter::LineLimiter(LineLimiter&& other) noexcept
    : target_(std::move(other.target_)), kinds_(std::move(other.kinds_)), left_out_(other.left_out_) {
    other.kinds_.clear();
    other.left_out_ = 0;
}

LineLimiter& LineLimiter::operator=(LineLimiter&& other) noexcept {
    if (this == &other) return *this;
    report_all();
    target_ = std::move(other.target_);
    kinds_ = std::move(other.kinds_);
    left_out_ = other.left_out_;
    other.kinds_.clear();
    other.left_out_ = 0;
    return *this;
}

bool LineLimiter::admit(std::string_view kind, LineInstant now) {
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

void LineLimiter::report(LineInstant now) {
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        Window& window = it->second;
        if (now - window.start < LINE_WINDOW) {
            ++it;
            continue;
        }
        tell(it->first, window);
        it = kinds_.erase(it);
    }
}

void LineLimiter::report_all() {
    for (const auto& [kind, window] : kinds_) tell(kind, window);
    kinds_.clear();
    left_out_ = 0;
}

void LineLimiter::tell(std::string_view kind, const Window& window) {
    if (window.left_out == 0) return;
    warn(target_, "{} more lines like '{}' were left out", window.left_out, kind);
    left_out_ -= window.left_out;
}

}  // namespace common::log
