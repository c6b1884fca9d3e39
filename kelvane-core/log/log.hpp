#pragma once
// The engine log: one process-wide writer of whole lines to standard output,
// each message prefixed by its kind ("[INFO]: ", "[WARNING]: ", "[ERROR]: ") and
// nothing else. The engine reports recoverable problems here and carries on.
//
// Every operation takes the log's own mutex for its whole duration (a plain
// mutex without the engine locks' time limit), so lines from different
// threads never interleave. A line is written with one write-all call; a
// failed write is dropped silently. A kind that is switched off is dropped
// whole: nothing is written or remembered.

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kelvane_core::log {

enum class MessageKind : std::uint8_t {
    Information = 0,
    Warning = 1,
    Error = 2,
};

std::string_view prefix(MessageKind kind);

// The description of a failure, for verify: its to_string(), text(), message
// field, or formatted value.
template <class E>
std::string failure_text(const E& failure) {
    if constexpr (requires {
                      { failure.to_string() } -> std::convertible_to<std::string>;
                  }) {
        return failure.to_string();
    } else if constexpr (requires {
                             { failure.text() } -> std::convertible_to<std::string>;
                         }) {
        return failure.text();
    } else if constexpr (requires {
                             { failure.message } -> std::convertible_to<std::string>;
                         }) {
        return failure.message;
    } else {
        return fmt::format("{}", failure);
    }
}

class Log {
public:
    // One message on one line: whatever it holds (a file's name, a model's
    // words), its controls, line breaks and separators are escaped and its
    // length is bounded (common/log_text.hpp), so no message splits a line
    // or forges one.
    static void writeln(MessageKind kind, std::string_view message);
    // One message over the engine's own lines ("Failed to compile {} shader:"
    // and the compiler's words), each line held to writeln's rule.
    static void writeln_lines(MessageKind kind, std::initializer_list<std::string_view> lines);

    // Writes unless the last text written under `id` (by any kind) is the
    // same; only the last text per id is remembered, so A, A, B, A prints
    // A, B, A. Used for errors that would otherwise repeat every frame.
    static void writeln_once(std::uint64_t id, MessageKind kind, std::string_view message);

    // Logs a failed result as the error "Operation failed! Reason: " and the
    // failure's description, and hands the result back.
    template <class T, class E>
    static std::expected<T, E> verify(std::expected<T, E> result) {
        if (!result) writeln(MessageKind::Error, "Operation failed! Reason: " + failure_text(result.error()));
        return result;
    }

    static void set_enabled(MessageKind kind, bool enabled);
    static bool is_enabled(MessageKind kind);
};

// Whether the value of KELVANE_LOG_INFO keeps information lines: only exactly
// "1" does; unset (null), empty, "0", "01", " 1", "true" and the rest do not.
bool information_wanted(const char* kelvane_log_info);

// The client's start-up rule: information lines stay on only when
// KELVANE_LOG_INFO holds exactly "1". Warnings and errors stay on.
void apply_kelvane_log_info();

}  // namespace kelvane_core::log
