#pragma once
// The logging facade: levelled lines to standard error, each with a target
// (the module that writes it, e.g. "velarkin_client::launcher"). The filter
// comes from VELARKIN_LOG: a default level, optionally followed by
// target=level pairs ("info,velarkin_server::net=debug"); "info" when unset.

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace common::log {

enum class Level { trace, debug, info, warn, error, off };

// Sets up the standard-error logger from the environment. Idempotent.
void init_from_env();
// Sets the filter directly ("debug", "warn,game::track=info").
void set_filter(std::string_view filter);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

template <class... A>
void at(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args) {
    if (enabled(target, level)) write(target, level, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::error, target, format, std::forward<A>(args)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::warn, target, format, std::forward<A>(args)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::info, target, format, std::forward<A>(args)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::debug, target, format, std::forward<A>(args)...);
}

// Tests: collect lines instead of (as well as) writing them.
using Sink = void (*)(std::string_view target, Level level, std::string_view message, void* user);
void set_test_sink(Sink sink, void* user);

}  // namespace common::log
