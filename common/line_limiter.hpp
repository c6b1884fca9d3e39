#pragma once
// A cap on the log lines that outside senders can cause: lines are counted
// per kind (the line's template) over a window of time, at most
// LINES_PER_WINDOW of a kind are written in one, and the rest are counted
// and told in one line when the window ends:
//
//   common::log::LineLimiter lines{"velarkin_client::network_client"};
//   common::log::limited(lines, common::log::Level::warn, now, "undecodable datagram: {}", why);
//   lines.report(now);  // every pass of its owner's loop: the windows that ended say what they left out
//
// A flood of bad datagrams or messages thus writes a bounded number of
// lines, whoever sends it. Lines left out are always told: by the owner's
// `report` once their window has ended, whether or not another line comes,
// and at the latest when the limiter goes (a connection closed, a room
// left, the program ending).

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"

namespace common::log {

using LineInstant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t LINES_PER_WINDOW = 20;
inline constexpr auto LINE_WINDOW = std::chrono::seconds(10);

class LineLimiter {
public:
    // The lines it admits and the reports it writes go to `target`.
    explicit LineLimiter(std::string_view target) : target_(target) {}
    LineLimiter(const LineLimiter&) = delete;
    LineLimiter& operator=(const LineLimiter&) = delete;
    LineLimiter(LineLimiter&& other) noexcept;
    // The windows this one still holds are told before it takes the other's.
    LineLimiter& operator=(LineLimiter&& other) noexcept;
    ~LineLimiter() { report_all(); }

    const std::string& target() const { return target_; }
    // Whether a line of this kind may be written now.
    bool admit(std::string_view kind, LineInstant now);
    // Writes "{} more lines like '{}' were left out" (at warning level) for
    // every kind whose window has ended with lines left out.
    void report(LineInstant now);
    // Tells every kind with lines left out at once, ended window or not.
    void report_all();
    // Lines counted and not written, over the windows not yet reported.
    std::size_t left_out() const { return left_out_; }

private:
    struct Window {
        LineInstant start;
        std::size_t written = 0;
        std::size_t left_out = 0;
    };
    void tell(std::string_view kind, const Window& window);

    std::string target_;
    std::map<std::string, Window, std::less<>> kinds_;
    std::size_t left_out_ = 0;
};

// One line of the limiter's target, written when its kind is admitted.
template <class... A>
void limited(LineLimiter& lines, Level level, LineInstant now, fmt::format_string<A...> format, A&&... args) {
    if (!enabled(lines.target(), level)) return;
    const fmt::string_view kind = format;
    if (!lines.admit(std::string_view(kind.data(), kind.size()), now)) return;
    write(lines.target(), level, detail::format_line(format, args...));
}

}  // namespace common::log
