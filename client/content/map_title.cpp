#include "client/content/map_title.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "client/content/campaign.hpp"
#include "client/content/files.hpp"
#include "common/utf8.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"

namespace client::content {

namespace {

// A campaign index names a few hundred tracks at most.
constexpr std::uint64_t CAMPAIGN_INDEX_MAX_BYTES = std::uint64_t{4} << 20;
// A map text (maps/<folder>_*.txt) is a few lines an author wrote about the
// map; its name line is all the game reads of it.
constexpr std::uint64_t MAP_TEXT_MAX_BYTES = std::uint64_t{1} << 20;

using game::json::PullParser;

struct CampaignEntry {
    std::string folder;
    std::string name;
};

using EntryField = game::json::Field<CampaignEntry, PullParser>;

constexpr std::array<EntryField, 2> entry_fields{{
    {"folder", [](PullParser& p, CampaignEntry& e) { e.folder = p.string(); }},
    {"name", [](PullParser& p, CampaignEntry& e) { e.name = p.string(); }},
}};

// campaign.json's entries, in the file's order.
common::Result<std::vector<CampaignEntry>> parse_holder_index(std::string_view text) {
    PullParser p(text);
    std::optional<std::vector<CampaignEntry>> entries;
    p.begin_object("struct CampaignIndex");
    while (const auto key = p.next_key()) {
        if (*key != "maps") {
            p.skip();
            continue;
        }
        if (entries) {
            p.fail("duplicate field `maps`");
            break;
        }
        entries.emplace();
        p.begin_array();
        while (p.next_element()) {
            auto entry = game::json::read_struct<CampaignEntry, PullParser>(p, "CampaignEntry", entry_fields);
            if (!entry) return std::unexpected(entry.error());
            entries->push_back(std::move(*entry));
        }
    }
    if (p.ok() && !entries) p.fail("missing field `maps`");
    p.finish();
    if (!p.ok()) return p.failure();
    return std::move(*entries);
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool is_dir(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool only_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder name with "_" as spaces and its first character in upper case.
std::string made_title(std::string_view folder_name) {
    std::string spaced(folder_name);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(spaced.data());
    std::int32_t end = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, end, static_cast<std::int32_t>(spaced.size()), first);
    icu::UnicodeString head(first);
    head.toUpper(icu::Locale::getRoot());
    std::string out;
    head.toUTF8String(out);
    out += spaced.substr(static_cast<std::size_t>(end));
    return out;
}

common::Result<std::optional<std::string>> name_in_holder_index(const std::filesystem::path& holder,
                                                                std::string_view folder_name) {
    const auto file = holder / "campaign.json";
    const auto text = content::read_text(file, CAMPAIGN_INDEX_MAX_BYTES);
    if (!text) {
        if (content::is_missing(text.error())) return std::nullopt;
        return common::fail(fmt::format("cannot read {}: {}", file.string(), text.error().message));
    }
    const auto entries = parse_holder_index(*text);
    if (!entries)
        return common::fail(fmt::format("{} does not parse: {}", file.string(), entries.error().message));
    for (const CampaignEntry& entry : *entries) {
        if (std::filesystem::path(entry.folder).filename() == folder_name) return entry.name;
    }
    return std::nullopt;
}

}  // namespace

common::Result<std::optional<std::string>> name_in_map_text(const std::filesystem::path& holder,
                                                            std::string_view folder_name) {
    const auto folder = holder / "maps";
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;  // no maps folder, or one that cannot be read: no map text
    const std::string prefix = std::string(folder_name) + "_";
    std::optional<std::filesystem::path> chosen;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const auto name = entries->path().filename().string();
        if (!name.starts_with(prefix) || content::extension_of(name) != "txt") continue;
        if (!chosen || name < chosen->filename().string()) chosen = entries->path();
    }
    if (error) return common::fail(fmt::format("cannot list {}: {}", folder.string(), error.message()));
    if (!chosen) return std::nullopt;

    const auto text = content::read_text(*chosen, MAP_TEXT_MAX_BYTES);
    if (!text) return common::fail(fmt::format("cannot read {}: {}", chosen->string(), text.error().message));
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("name:")) continue;
        const auto title = trimmed(line.substr(5));
        if (title.empty()) break;
        return std::optional<std::string>(std::string(title));
    }
    return common::fail(fmt::format("map text {} has no name: line", chosen->string()));
}

common::Result<std::string> map_title(const std::filesystem::path& track_path) {
    const auto no_parent = [&] {
        return common::fail(
            fmt::format("track path {} has no parent folder to name it", track_path.string()));
    };
    const auto folder = track_path.parent_path();
    if (folder.empty() || folder == track_path) return no_parent();
    const std::string folder_name = folder.filename().string();
    if (folder_name.empty() || !common::is_utf8(folder_name)) return no_parent();
    const auto holder = folder.parent_path();
    const bool holder_exists = !holder.empty() ? is_dir(holder) : is_dir(".");
    const auto holder_dir = holder.empty() ? std::filesystem::path(".") : holder;

    // A campaign track is named by the index built into the program, whatever
    // lies on the disk.
    if (holder.filename() == "campaign") {
        if (const auto index = campaign::index_of_id(folder_name)) return campaign::maps()[*index].name;
    }
    if (holder_exists) {
        auto named = name_in_holder_index(holder_dir, folder_name);
        if (!named) return std::unexpected(named.error());
        if (*named) return std::move(**named);
        auto text = name_in_map_text(holder_dir, folder_name);
        if (!text) return std::unexpected(text.error());
        if (*text) return std::move(**text);
    }
    if (only_digits(folder_name)) {
        return common::fail(
            fmt::format("map {} has no name: its folder is only a number, which is never shown to a player, "
                        "and neither a "
                        "campaign.json beside the folder nor a maps/{}_*.txt map text names it",
                        track_path.string(), folder_name));
    }
    return made_title(folder_name);
}

}  // namespace client::content
