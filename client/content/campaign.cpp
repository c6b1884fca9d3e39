#include "client/content/campaign.hpp"

#include <array>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"
#include "game/json/values.hpp"
#include "game/race/campaign_text.hpp"

namespace client::content {

namespace {

using game::json::PullParser;
using MapField = game::json::Field<CampaignMap, PullParser>;

std::uint32_t read_index_u32(PullParser& p) {
    return static_cast<std::uint32_t>(
        p.unsigned_integer(std::numeric_limits<std::uint32_t>::max(), "an integer from 0 to 4294967295"));
}

template <std::string CampaignMap::*Member>
void read_index_text(PullParser& p, CampaignMap& map) {
    map.*Member = p.string();
}

template <std::uint32_t CampaignMap::*Member>
void read_index_number(PullParser& p, CampaignMap& map) {
    map.*Member = read_index_u32(p);
}

// The twelve fields every entry holds once; "finish_share", "fog" and
// "light" (and anything else) are read over.
constexpr std::array<MapField, 12> index_fields{{
    {"id", &read_index_text<&CampaignMap::id>},
    {"folder", &read_index_text<&CampaignMap::folder>},
    {"name", &read_index_text<&CampaignMap::name>},
    {"style", &read_index_text<&CampaignMap::style>},
    {"length", &read_index_text<&CampaignMap::length>},
    {"difficulty", &read_index_text<&CampaignMap::difficulty>},
    {"author_ms", &read_index_number<&CampaignMap::author_ms>},
    {"gold_ms", &read_index_number<&CampaignMap::gold_ms>},
    {"silver_ms", &read_index_number<&CampaignMap::silver_ms>},
    {"bronze_ms", &read_index_number<&CampaignMap::bronze_ms>},
    {"checkpoints", &read_index_number<&CampaignMap::checkpoints>},
    {"theme", &read_index_text<&CampaignMap::theme>},
}};

common::Result<std::vector<CampaignMap>> parse_index_text(std::string_view text) {
    PullParser p(text);
    std::optional<std::vector<CampaignMap>> maps;
    p.begin_object("struct Index");
    while (const auto key = p.next_key()) {
        if (*key != "maps") {
            p.skip();
            continue;
        }
        if (maps) {
            p.fail("duplicate field `maps`");
            break;
        }
        maps.emplace();
        p.begin_array();
        while (p.next_element()) {
            auto map = game::json::read_struct<CampaignMap, PullParser>(p, "CampaignMap", index_fields);
            if (!map) return std::unexpected(map.error());
            maps->push_back(std::move(*map));
        }
    }
    if (p.ok() && !maps) p.fail("missing field `maps`");
    p.finish();
    if (!p.ok()) return p.failure();
    return std::move(*maps);
}

}  // namespace

Medals CampaignMap::medals() const {
    const auto at = [](std::uint32_t ms) { return game::race::RaceTime{std::uint64_t{ms} * 10}; };
    return Medals{at(author_ms), at(gold_ms), at(silver_ms), at(bronze_ms)};
}

namespace map_names {

std::string key(std::string_view name) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) continue;  // a byte that is no character has no letters
        const auto category = u_charType(c);
        const bool numeric =
            category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
        if (!numeric && !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        icu::UnicodeString one(c);
        one.toLower(icu::Locale::getRoot());
        one.toUTF8String(out);
    }
    return out;
}

}  // namespace map_names

namespace campaign {

common::Result<std::vector<CampaignMap>> read_index(std::string_view text) {
    auto maps = parse_index_text(text);
    if (!maps) return common::fail(fmt::format("campaign index does not parse: {}", maps.error().message));
    if (maps->empty()) return common::fail("campaign index lists no maps");

    std::vector<std::string> keys;
    keys.reserve(maps->size());
    for (std::size_t i = 0; i < maps->size(); ++i) {
        const CampaignMap& map = (*maps)[i];
        std::string k = map_names::key(map.name);
        if (k.empty()) {
            return common::fail(
                fmt::format("campaign index: map {} is named {}, which has no letters: a map's name is words",
                            map.id, common::debug_quoted(map.name)));
        }
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (keys[j] != k) continue;
            const CampaignMap& earlier = (*maps)[j];
            return common::fail(fmt::format(
                "campaign index: map {} is named {} and map {} is already named {}: every map has its own "
                "name",
                map.id, common::debug_quoted(map.name), earlier.id, common::debug_quoted(earlier.name)));
        }
        keys.push_back(std::move(k));
    }
    for (const CampaignMap& map : *maps) {
        if (!tier_of(map.difficulty)) {
            return common::fail(fmt::format("campaign track {} has the difficulty {}, which is not a tier",
                                            map.id, common::debug_quoted(map.difficulty)));
        }
    }
    return maps;
}

const std::vector<CampaignMap>& maps() {
    static const std::vector<CampaignMap> built = [] {
        auto read = read_index(game::race::campaign_text());
        if (!read) common::panic(read.error().message);
        return std::move(*read);
    }();
    return built;
}

std::optional<std::uint32_t> index_of_path(const std::filesystem::path& path) {
    const auto folder = path.parent_path();
    if (folder.parent_path().filename() != "campaign") return std::nullopt;
    return index_of_id(folder.filename().native());
}

std::optional<std::uint32_t> index_of_id(std::string_view id) {
    const auto& all = maps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == id) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> tier_of(std::string_view difficulty) {
    for (std::size_t t = 0; t < std::size(tier_names); ++t) {
        if (tier_names[t] == difficulty) return static_cast<std::uint32_t>(t);
    }
    return std::nullopt;
}

std::string tier_name(std::uint32_t tier) {
    if (tier >= std::size(tier_names))
        common::panic(fmt::format("there is no tier {}: tiers run 0 to 4", tier));
    std::string name(tier_names[tier]);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

}  // namespace campaign

}  // namespace client::content
