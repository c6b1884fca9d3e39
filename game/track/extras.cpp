#include "game/track/extras.hpp"

namespace game::track {

namespace {

// Deeper text is not taken as extras at all.

}  // namespace

std::optional<nlohmann::json> extras_object(std::optional<std::string_view> extras) {
    using nlohmann::json;
    if (!extras) return std::nullopt;
    bool too_deep = false;
    const json::parser_callback_t guard = [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > deepest_extras) too_deep = true;
        return !too_deep;
    };
    json value = json::parse(extras->begin(), extras->end(), guard, /*allow_exceptions=*/false);
    if (too_deep || value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace game::track
