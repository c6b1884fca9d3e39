#include "game/race/campaign.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "common/panic.hpp"
#include "game/race/campaign_text.hpp"
#include "game/race/tier.hpp"

namespace game::race {
namespace {

using nlohmann::json;

common::Result<IndexMap> read_map(const json& entry, std::size_t at) {
    if (!entry.is_object()) return common::fail(fmt::format("entry {} of \"maps\" is not an object", at));
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) {
        return common::fail(fmt::format("entry {} of \"maps\" has no text \"id\"", at));
    }
    const auto author = entry.find("author_ms");
    if (author == entry.end() || !author->is_number_unsigned()) {
        return common::fail(fmt::format("entry {} of \"maps\" has no whole, non-negative \"author_ms\"", at));
    }
    const auto difficulty = entry.find("difficulty");
    if (difficulty == entry.end() || !difficulty->is_string()) {
        return common::fail(fmt::format("entry {} of \"maps\" has no text \"difficulty\"", at));
    }
    return IndexMap{id->get<std::string>(), difficulty->get<std::string>(), author->get<std::uint64_t>()};
}

common::Result<Index> read_index(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& error) {
        return common::fail(error.what());
    }
    if (!document.is_object()) return common::fail("the text is not a JSON object");
    const auto maps = document.find("maps");
    if (maps == document.end() || !maps->is_array()) return common::fail("it has no \"maps\" array");
    Index index;
    index.maps.reserve(maps->size());
    for (std::size_t at = 0; at < maps->size(); ++at) {
        auto map = read_map((*maps)[at], at);
        if (!map) return std::unexpected(map.error());
        index.maps.push_back(std::move(*map));
    }
    return index;
}

}  // namespace

Index parse_index(std::string_view text) {
    auto index = read_index(text);
    if (!index)
        common::panic(
            fmt::format("release/campaign/campaign.json does not parse: {}", index.error().message));
    return std::move(*index);
}

namespace circuit {

const Index& index() {
    static const Index built = parse_index(campaign_text());
    return built;
}

TierLists tracks_by_tier(const Index& index) {
    TierLists lists;
    for (std::string_view tier : tier_names) {
        std::vector<std::string> ids;
        for (const IndexMap& map : index.maps) {
            if (map.difficulty == tier) ids.push_back(map.id);
        }
        std::stable_sort(ids.begin(), ids.end());
        lists.push_back(std::move(ids));
    }
    for (std::size_t t = 0; t < lists.size(); ++t) {
        if (lists[t].empty()) {
            common::panic(fmt::format(
                "the campaign has no {} track, so a circuit of the day cannot be picked", tier_names[t]));
        }
    }
    return lists;
}

const TierLists& tiers() {
    static const TierLists built = tracks_by_tier(index());
    return built;
}

}  // namespace circuit

}  // namespace game::race
