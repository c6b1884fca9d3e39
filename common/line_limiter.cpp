#include "common/line_limiter.hpp"

#include <algorithm>

namespace common::log {

std::string outside_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars * 4));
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
        } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029, the line and paragraph separators, which a
            // log viewer may break the line at.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u{2028}" : "\\u{2029}";
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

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
