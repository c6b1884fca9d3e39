#include "kelvane-core/log/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/log_text.hpp"
#include "kelvane-core/hash/hash_map.hpp"

namespace kelvane_core::log {
namespace {

struct LogState {
    std::mutex mutex;
    std::array<bool, 3> enabled{true, true, true};
    // The last text (line feed included) written under each id; only grows.
    hash::HashMap<std::uint64_t, std::string> written_once;
};

LogState& state() {
    static LogState log;
    return log;
}

std::size_t slot(MessageKind kind) {
    return static_cast<std::size_t>(kind);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // the line is lost; the log never reports on itself
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Called with the mutex held; `text` already ends with the line feed.
void write_internal(LogState& log, std::optional<std::uint64_t> id, MessageKind kind, std::string text) {
    if (!log.enabled[slot(kind)]) return;
    if (id) {
        auto [entry, inserted] = log.written_once.try_emplace(*id, text);
        if (!inserted) {
            if (entry->second == text) return;
            entry->second = text;
        }
    }
    std::string line(prefix(kind));
    line += text;
    write_all(STDOUT_FILENO, line);
}

// Whatever a message holds, it stays the lines the engine wrote: each one's
// controls, line breaks and separators escaped and its length bounded.
void append_line(std::string& text, std::string_view line) {
    text += common::log::escaped(line, common::log::LINE_CHARS);
    text += '\n';
}

void writeln_internal(std::optional<std::uint64_t> id, MessageKind kind, std::string text) {
    LogState& log = state();
    std::lock_guard lock(log.mutex);
    write_internal(log, id, kind, std::move(text));
}

}  // namespace

std::string_view prefix(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return "[INFO]: ";
        case MessageKind::Warning:
            return "[WARNING]: ";
        case MessageKind::Error:
            return "[ERROR]: ";
    }
    return "[ERROR]: ";
}

void Log::writeln(MessageKind kind, std::string_view message) {
    std::string text;
    append_line(text, message);
    writeln_internal(std::nullopt, kind, std::move(text));
}

void Log::writeln_lines(MessageKind kind, std::initializer_list<std::string_view> lines) {
    std::string text;
    // The breaks between the lines are the engine's own, and so are the tabs
    // a line is indented by.
    for (std::string_view line : lines) {
        const std::size_t indent = std::min(line.find_first_not_of('\t'), line.size());
        text.append(line.substr(0, indent));
        append_line(text, line.substr(indent));
    }
    if (text.empty()) text.push_back('\n');
    writeln_internal(std::nullopt, kind, std::move(text));
}

void Log::writeln_once(std::uint64_t id, MessageKind kind, std::string_view message) {
    std::string text;
    append_line(text, message);
    writeln_internal(id, kind, std::move(text));
}

void Log::set_enabled(MessageKind kind, bool enabled) {
    LogState& log = state();
    std::lock_guard lock(log.mutex);
    log.enabled[slot(kind)] = enabled;
}

bool Log::is_enabled(MessageKind kind) {
    LogState& log = state();
    std::lock_guard lock(log.mutex);
    return log.enabled[slot(kind)];
}

bool information_wanted(const char* kelvane_log_info) {
    return kelvane_log_info != nullptr && std::strcmp(kelvane_log_info, "1") == 0;
}

void apply_kelvane_log_info() {
    if (!information_wanted(std::getenv("KELVANE_LOG_INFO")))
        Log::set_enabled(MessageKind::Information, false);
}

}  // namespace kelvane_core::log
