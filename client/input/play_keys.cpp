#include "client/input/play_keys.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/settings/muted.hpp"
#include "common/line_limiter.hpp"

namespace client::input {

std::string toggle_mute(std::vector<std::string>& muted, std::string_view name) {
    std::string entry = settings::muted_entry(name);
    const std::string logged = common::log::outside_text(entry);
    const auto found = std::find(muted.begin(), muted.end(), entry);
    if (found != muted.end()) {
        muted.erase(found);
        return fmt::format("{} is no longer muted", logged);
    }
    muted.push_back(std::move(entry));
    return fmt::format("{} is muted", logged);
}

}  // namespace client::input
