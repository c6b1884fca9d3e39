#pragma once
// What the start-up's tests share: a temporary folder of their own and the
// log lines of one target.
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "common/tests/support/temp_folder.hpp"

namespace client::testing {

using common::testing::TempFolder;

// The messages logged under one target while it lives.
class TargetLog {
public:
    explicit TargetLog(std::string_view target) : target_(target) {
        common::log::set_test_sink(&TargetLog::keep, this);
    }
    ~TargetLog() { common::log::set_test_sink(nullptr, nullptr); }
    TargetLog(const TargetLog&) = delete;
    TargetLog& operator=(const TargetLog&) = delete;
    std::vector<std::string> lines;

private:
    static void keep(std::string_view target, common::log::Level, std::string_view message, void* user) {
        auto* log = static_cast<TargetLog*>(user);
        if (target == log->target_) log->lines.emplace_back(message);
    }
    std::string target_;
};

}  // namespace client::testing
