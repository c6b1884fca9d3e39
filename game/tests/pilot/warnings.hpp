#pragma once
// The warnings logged while it lives, for the pilot's tests that check what
// the pilot says.

#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace game::tests {

struct Warnings {
    std::vector<std::string> warnings;
    Warnings() { common::log::set_test_sink(&Warnings::take, this); }
    ~Warnings() { common::log::set_test_sink(nullptr, nullptr); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

private:
    static void take(std::string_view, common::log::Level level, std::string_view message, void* self) {
        if (level == common::log::Level::warn) static_cast<Warnings*>(self)->warnings.emplace_back(message);
    }
};

}  // namespace game::tests
