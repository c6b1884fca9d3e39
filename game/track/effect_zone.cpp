#include "game/track/effect_zone.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include "common/log_name.hpp"

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "game/track/extras.hpp"

namespace game::track {
namespace {

using nlohmann::json;
using sim::EffectKind;
using sim::EffectSpan;

// The longest span a pad may give, in seconds.
constexpr double longest_secs = 3600.0;

common::Error problem(std::string_view name, std::string_view text) {
    return common::Error(fmt::format("'{}': {}", common::log::name(name), text));
}

bool acts_at_once(EffectKind kind) {
    switch (kind) {
        case EffectKind::Reset:
        case EffectKind::Spring:
        case EffectKind::Spring1:
        case EffectKind::Spring2:
        case EffectKind::Spring3:
        case EffectKind::Spring4:
            return true;
        default:
            return false;
    }
}

bool is_kick(EffectKind kind) {
    return kind == EffectKind::Turbo || kind == EffectKind::SuperTurbo;
}

}  // namespace

common::Result<EffectSpan> effect_span(std::string_view name, EffectKind kind,
                                       std::optional<std::string_view> extras) {
    const EffectSpan not_given{EffectSpan::Tag::not_given, 0};
    const std::optional<json> object = extras_object(extras);
    if (!object) return not_given;

    const auto secs = object->find("effect_secs");
    const bool has_secs = secs != object->end();
    bool until_reset = false;
    if (const auto flag = object->find("effect_until_reset"); flag != object->end()) {
        if (flag->is_boolean()) {
            until_reset = flag->get<bool>();
        } else if (flag->is_number_integer() && (*flag == 0 || *flag == 1)) {
            until_reset = *flag == 1;
        } else {
            return std::unexpected(
                problem(name, "`effect_until_reset` must be true or false, got " + compact_json(*flag)));
        }
    }
    if (has_secs && until_reset)
        return std::unexpected(problem(name, "give either `effect_secs` or `effect_until_reset`, not both"));
    if (!has_secs && !until_reset) return not_given;

    EffectSpan span{EffectSpan::Tag::until_reset, 0};
    if (has_secs) {
        if (!secs->is_number())
            return std::unexpected(
                problem(name, "`effect_secs` must be a number of seconds, got " + compact_json(*secs)));
        const double value = secs->get<double>();
        if (!(value > 0.0) || !std::isfinite(value) || value > longest_secs)
            return std::unexpected(
                problem(name, fmt::format("`effect_secs` must be above 0 and no more than {} s, got {}",
                                          common::display_f64(longest_secs), common::display_f64(value))));
        const double ticks = std::round(value * 200.0);  // halves away from zero
        span = {EffectSpan::Tag::ticks,
                std::max<std::uint32_t>(1, common::saturating_cast<std::uint32_t>(ticks))};
    }

    if (acts_at_once(kind))
        return std::unexpected(problem(
            name,
            fmt::format("a {} pad acts at once and lasts no time, so it takes neither `effect_secs` nor "
                        "`effect_until_reset`",
                        sim::name_of(kind))));
    if (is_kick(kind) && span.tag == EffectSpan::Tag::until_reset)
        return std::unexpected(problem(
            name, fmt::format("a {} is a kick that fades over its time, so it takes `effect_secs` but not "
                              "`effect_until_reset`",
                              sim::name_of(kind))));
    return span;
}

}  // namespace game::track
