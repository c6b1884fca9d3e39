#pragma once
// The session's log lines. Lines that a sender's datagrams cause go through
// `limited`, so that a flood of bad datagrams writes a bounded number of
// lines; outside text in them goes through `outside_text`.

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "server/session/guards.hpp"

namespace server::session {

inline constexpr std::string_view SESSION_LOG = "server::session";

template <class... A>
void limited(LineLimiter& lines, common::log::Level level, GuardInstant now, fmt::format_string<A...> format,
             A&&... args) {
    if (!common::log::enabled(SESSION_LOG, level)) return;
    const fmt::string_view kind = format;
    if (!lines.admit(std::string_view(kind.data(), kind.size()), now)) return;
    common::log::write(SESSION_LOG, level, common::log::detail::format_line(format, args...));
}

}  // namespace server::session
