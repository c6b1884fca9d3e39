#pragma once
// Collects the log lines written while it lives, for tests that check what
// the server says.

#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace server::testing {

struct LogLine {
    std::string target;
    common::log::Level level;
    std::string message;
};

class LogLines {
public:
    LogLines() { common::log::set_test_sink(&LogLines::take, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<LogLine> lines;

    // The messages written under `target`, in order.
    std::vector<std::string> of(std::string_view target) const {
        std::vector<std::string> out;
        for (const LogLine& line : lines)
            if (line.target == target) out.push_back(line.message);
        return out;
    }

private:
    static void take(std::string_view target, common::log::Level level, std::string_view message,
                     void* self) {
        static_cast<LogLines*>(self)->lines.push_back({std::string(target), level, std::string(message)});
    }
};

}  // namespace server::testing
