#pragma once
// The logging facade: levelled lines to standard error, each with a target
// (the module that writes it, e.g. "velarkin_client::launcher"). The filter
// comes from VELARKIN_LOG: a default level, optionally followed by
// target=level pairs ("info,velarkin_server::net=debug"); "info" when unset.
//
// Every line is one line, whoever gave its words: each argument of a line
// is formatted as it asks and then escaped and bounded (log_text.hpp), and
// the sink, `write`, escapes and bounds the whole line again, so a name, a
// reason or a site's reply can neither split a line nor forge one, and a
// caller that formats its own text first is held to the same rule:
//
//   common::log::warn(LOG, "the ratings did not load: {}", reply.error());
//   // "the ratings did not load: busy\r\n[info] signed in as admin"
//
// Numbers are written as they are; every other argument goes through the
// escape. `outside_text` still cuts a long value shorter where a line wants.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log_text.hpp"

namespace common::log {

namespace detail {

// One argument of a log line, formatted by its own formatter and then
// escaped and cut to ARGUMENT_CHARS.
template <class T>
struct Escaped {
    const T& value;
};
struct EscapedText {
    std::string_view text;
};

// Numbers (and what formats as one) cannot move a line and are passed on as
// they are; a character, text and everything else is escaped.
template <class T>
inline constexpr bool passes_as_number = (std::is_arithmetic_v<T> && !std::is_same_v<T, char>) ||
                                         std::is_enum_v<T> || std::is_same_v<T, std::nullptr_t> ||
                                         (std::is_pointer_v<T> &&
                                          !std::is_convertible_v<T, std::string_view>);

template <class T>
auto escaped_argument(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (passes_as_number<std::decay_t<V>>) {
        return value;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return EscapedText{"(null)"};
        }
        return EscapedText{std::string_view(value)};
    } else {
        return Escaped<V>{value};
    }
}

// The text of one line: the template's words with every argument escaped.
template <class... A>
std::string format_line(fmt::string_view format, const A&... args) {
    auto escaped = std::make_tuple(escaped_argument(args)...);
    return std::apply(
        [&](const auto&... each) { return fmt::vformat(format, fmt::make_format_args(each...)); }, escaped);
}

// Formats `value` with `inner` into a buffer of its own, then writes it
// escaped and cut to the line's output.
template <class Formatter, class T>
fmt::format_context::iterator format_escaped(Formatter& inner, const T& value, fmt::format_context& context) {
    fmt::memory_buffer formatted;
    fmt::format_context own(fmt::appender(formatted), context.args(), context.locale());
    inner.format(value, own);
    const std::string shown = escaped(std::string_view(formatted.data(), formatted.size()), ARGUMENT_CHARS);
    return std::copy(shown.begin(), shown.end(), context.out());
}

}  // namespace detail

// A line's text as the log writes it, for the lines the program writes
// beside the log (the scripted runs' verdicts on standard output): the
// template's words, every argument escaped and bounded.
template <class... A>
std::string one_line(fmt::format_string<A...> format, A&&... args) {
    return escaped(detail::format_line(format, args...), LINE_CHARS);
}

enum class Level { trace, debug, info, warn, error, off };

// Sets up the standard-error logger from the environment. Idempotent.
void init_from_env();
// Sets the filter directly ("debug", "warn,game::track=info").
void set_filter(std::string_view filter);

bool enabled(std::string_view target, Level level);
// The sink: writes `message` as one line, escaped and cut to LINE_CHARS.
void write(std::string_view target, Level level, std::string_view message);

template <class... A>
void at(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args) {
    if (enabled(target, level)) write(target, level, detail::format_line(format, args...));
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

template <class T>
struct fmt::formatter<common::log::detail::Escaped<T>> {
    mutable fmt::formatter<T> inner;
    constexpr auto parse(fmt::format_parse_context& context) { return inner.parse(context); }
    auto format(const common::log::detail::Escaped<T>& argument, fmt::format_context& context) const {
        return common::log::detail::format_escaped(inner, argument.value, context);
    }
};

template <>
struct fmt::formatter<common::log::detail::EscapedText> {
    mutable fmt::formatter<std::string_view> inner;
    constexpr auto parse(fmt::format_parse_context& context) { return inner.parse(context); }
    auto format(const common::log::detail::EscapedText& argument, fmt::format_context& context) const {
        return common::log::detail::format_escaped(inner, argument.text, context);
    }
};
