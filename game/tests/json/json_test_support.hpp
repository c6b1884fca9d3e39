#pragma once
// Helpers for tests of the JSON readers.

#include <regex>
#include <string>

namespace game::json::test_support {

// A message without the " at line L column C" the text reader adds.
inline std::string without_position(const std::string& message) {
    static const std::regex position(R"( at line \d+ column \d+$)");
    return std::regex_replace(message, position, "");
}

}  // namespace game::json::test_support
