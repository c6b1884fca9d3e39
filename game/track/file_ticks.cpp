#include "game/track/file_ticks.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include "common/log_name.hpp"

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace game::track {

common::Result<std::optional<std::uint64_t>> file_ticks(const nlohmann::json& extras, std::string_view key,
                                                        std::string_view node) {
    if (!extras.is_object()) return std::nullopt;
    const auto it = extras.find(key);
    if (it == extras.end() || !it->is_number()) return std::nullopt;
    const double x = it->get<double>();
    const auto not_whole = [&] {
        return common::fail(fmt::format("'{}': `{}` must be a whole number of {} Hz ticks, got {}",
                                        common::log::name(node), key, ticks_per_second,
                                        common::display_f64(x)));
    };
    if (!std::isfinite(x) || x < 0.0) return not_whole();
    if (x > longest_map_secs) {
        return common::fail(fmt::format("'{}': `{}` must be at most {} s, got {}", common::log::name(node),
                                        key, common::display_f64(longest_map_secs), common::display_f64(x)));
    }
    const double t = x * static_cast<double>(ticks_per_second);
    const double r = std::round(t);
    if (!(std::fabs(t - r) < 1e-6)) return not_whole();
    return common::saturating_cast<std::uint64_t>(r);
}

}  // namespace game::track
