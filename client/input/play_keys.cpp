#include "client/input/play_keys.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace client::input {

std::string toggle_mute(std::vector<std::string>& muted, std::string_view name) {
    const auto found = std::find(muted.begin(), muted.end(), name);
    if (found != muted.end()) {
        muted.erase(found);
        return fmt::format("{} is no longer muted", name);
    }
    muted.emplace_back(name);
    return fmt::format("{} is muted", name);
}

}  // namespace client::input
