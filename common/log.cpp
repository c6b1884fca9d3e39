#include "common/log.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace common::log {
namespace {

struct Rule {
    std::string target;  // prefix of the target; empty for the default
    Level level;
};

struct State {
    std::shared_mutex lock;
    std::vector<Rule> rules{Rule{"", Level::info}};
    std::shared_ptr<spdlog::logger> logger;
    Sink sink = nullptr;
    void* sink_user = nullptr;
};

State& state() {
    static State s;
    return s;
}

std::optional<Level> parse_level(std::string_view word) {
    if (word == "trace") return Level::trace;
    if (word == "debug") return Level::debug;
    if (word == "info") return Level::info;
    if (word == "warn" || word == "warning") return Level::warn;
    if (word == "error") return Level::error;
    if (word == "off") return Level::off;
    return std::nullopt;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::trace: return spdlog::level::trace;
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
        case Level::off: return spdlog::level::off;
    }
    return spdlog::level::info;
}

std::shared_ptr<spdlog::logger> make_logger() {
    const char* style = std::getenv("VELARKIN_LOG_STYLE");
    auto mode = spdlog::color_mode::automatic;
    if (style && std::string_view(style) == "never") mode = spdlog::color_mode::never;
    if (style && std::string_view(style) == "always") mode = spdlog::color_mode::always;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    auto logger = std::make_shared<spdlog::logger>("velarkin", sink);
    logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v]", spdlog::pattern_time_type::utc);
    logger->set_level(spdlog::level::trace);
    return logger;
}

}  // namespace

void set_filter(std::string_view filter) {
    std::vector<Rule> rules{Rule{"", Level::info}};
    std::size_t start = 0;
    while (start <= filter.size()) {
        auto end = filter.find(',', start);
        if (end == std::string_view::npos) end = filter.size();
        std::string_view item = filter.substr(start, end - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            if (eq == std::string_view::npos) {
                if (auto level = parse_level(item)) rules[0].level = *level;
            } else if (auto level = parse_level(item.substr(eq + 1))) {
                rules.push_back(Rule{std::string(item.substr(0, eq)), *level});
            }
        }
        start = end + 1;
    }
    std::unique_lock guard(state().lock);
    state().rules = std::move(rules);
}

void init_from_env() {
    const char* filter = std::getenv("VELARKIN_LOG");
    set_filter(filter ? filter : "info");
    std::unique_lock guard(state().lock);
    if (!state().logger) state().logger = make_logger();
}

bool enabled(std::string_view target, Level level) {
    std::shared_lock guard(state().lock);
    Level limit = state().rules[0].level;
    std::size_t best = 0;
    for (const Rule& rule : state().rules) {
        if (!rule.target.empty() && target.starts_with(rule.target) && rule.target.size() > best) {
            best = rule.target.size();
            limit = rule.level;
        }
    }
    return level != Level::off && level >= limit;
}

void write(std::string_view target, Level level, std::string_view text) {
    // The lines come escaped from the front end; a caller's own text is held
    // to the same rule here, and escaping escaped text changes nothing.
    const std::string message = escaped(text, LINE_CHARS);
    std::shared_ptr<spdlog::logger> logger;
    {
        std::shared_lock guard(state().lock);
        if (state().sink) state().sink(target, level, message, state().sink_user);
        logger = state().logger;
    }
    if (!logger) {
        std::unique_lock guard(state().lock);
        if (!state().logger) state().logger = make_logger();
        logger = state().logger;
    }
    logger->log(to_spdlog(level), "{} {}", escaped(target, ARGUMENT_CHARS), message);
}

void set_test_sink(Sink sink, void* user) {
    std::unique_lock guard(state().lock);
    state().sink = sink;
    state().sink_user = user;
}

}  // namespace common::log
