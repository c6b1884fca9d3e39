#include "client/menu/campaign_pages.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "client/menu/text.hpp"
#include "client/settings/game_settings.hpp"

namespace client::menu {

using common::OwnText;
using common::ShownText;

namespace campaign_pages_detail {

constexpr std::size_t window = 20;
const OwnText search_intro = "Type a track's name to search for it.";

OwnText best_text(const content::Progress& progress, std::string_view id) {
    const auto best = progress.best(id);
    return best ? time_text(*best) : OwnText("-");
}

// A medal count of a cup row: "-" for none.
OwnText count_text(std::uint32_t n) {
    return n == 0 ? OwnText("-") : OwnText::format("{}", n);
}

// A tier's name from the catalogue.
OwnText tier_text(std::uint32_t tier) {
    return ShownText::cut(content::campaign::tier_name(tier));
}

// A track's name from its files: its cut, at most `most` characters.
OwnText map_name(const content::CampaignMap& map, std::size_t most) {
    return ShownText::cut(map.name, most);
}

// The tier name of the cup that holds the track; empty when none does.
OwnText tier_of_track(const content::campaign::CupList& cups, std::uint32_t track) {
    for (const content::campaign::Cup& cup : cups) {
        if (std::find(cup.tracks.begin(), cup.tracks.end(), track) != cup.tracks.end())
            return tier_text(cup.tier);
    }
    return {};
}

const content::campaign::Cup& selected(const Menu& menu, const CampaignView& campaign) {
    return campaign.cups[std::min(menu.campaign_cursor, campaign.cups.size() - 1)];
}

}  // namespace campaign_pages_detail

OwnText medal_word(content::Medal medal) {
    static const std::array<OwnText, 5> words{"", "BRONZE", "SILVER", "GOLD", "AUTHOR"};
    return medal < words.size() ? words[medal] : OwnText();
}

std::optional<std::uint32_t> liked_percent(const neighbours::VoteData& votes, std::string_view id) {
    const auto found = votes.likes.find(id);
    if (found == votes.likes.end()) return std::nullopt;
    const std::uint64_t likes = found->second.up;
    const std::uint64_t total = likes + found->second.down;
    if (total == 0) return std::nullopt;
    return static_cast<std::uint32_t>((100 * likes + total / 2) / total);
}

OwnText badged_name(const MenuEnv& env, std::string_view name, std::size_t cut) {
    const auto flag = env.flags.find(name);
    const std::string_view code =
        flag == env.flags.end() ? std::string_view() : std::string_view(flag->second);
    return settings::shown_badge(code, ShownText::cut(clean_name(name), cut));
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

Page campaign_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign) {
    using namespace campaign_pages_detail;
    content::MedalTally all;
    for (const content::CampaignMap& map : campaign.maps) {
        switch (env.progress.medal(map)) {
            case content::author_medal:
                ++all.author;
                break;
            case content::gold_medal:
                ++all.gold;
                break;
            case content::silver_medal:
                ++all.silver;
                break;
            case content::bronze_medal:
                ++all.bronze;
                break;
            default:
                continue;
        }
        ++all.total;
    }

    Page page;
    page.title(screen_info(Screen::Campaign).title);
    page.plain(OwnText::format("{} of {} tracks with a medal   author {}  gold {}  silver {}  bronze {}",
                           all.total, campaign.maps.size(), all.author, all.gold, all.silver, all.bronze));
    page.open_blank();
    page.note("  difficulty     medals   author  gold  silver  bronze");

    const std::size_t cups = campaign.cups.size();
    const std::size_t k = std::min(menu.campaign_cursor, cups - 1);
    const ListWindow shown = list_window(page, cups, k, menu.campaign_scroll, env.list_rows(window));
    for (std::size_t i = shown.first; i < shown.first + shown.count; ++i) {
        const content::campaign::Cup& cup = campaign.cups[i];
        content::MedalTally counts;
        for (const std::uint32_t track : cup.tracks) {
            const content::Medal medal = env.progress.medal(campaign.maps[track]);
            if (medal == content::no_medal) continue;
            ++counts.total;
            if (medal == content::author_medal) ++counts.author;
            if (medal == content::gold_medal) ++counts.gold;
            if (medal == content::silver_medal) ++counts.silver;
            if (medal == content::bronze_medal) ++counts.bronze;
        }
        page.row(i == k,
                 OwnText::format("{} {:>5}/{}   {:>6}  {:>4}  {:>6}  {:>6}", tier_text(cup.tier).padded_right(12),
                                 counts.total, OwnText::format("{}", cup.tracks.size()).padded_right(2),
                                 count_text(counts.author),
                             count_text(counts.gold), count_text(counts.silver), count_text(counts.bronze)));
    }

    if (env.gamepad) return std::move(page).hints("Up/Down move, Left/Right change tier, A open, B back");
    page.open_blank();
    page.plain(search_intro);
    return std::move(page).hints("Up/Down move, Left/Right change tier, Enter open, Escape back");
}

Page search_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign,
                 std::span<const std::uint32_t> results) {
    using namespace campaign_pages_detail;
    Page page;
    page.title(screen_info(Screen::Campaign).title);
    page.plain(OwnText::format("Find a track: {}_", ShownText::cut(menu.search)));
    page.open_blank();
    if (results.empty()) {
        page.note("  No track has that in its name.");
        return std::move(page).hints("Backspace delete, Escape clear the search");
    }
    page.note("  track                difficulty    author   your best medal");

    const std::size_t n = results.size();
    const std::size_t k = std::min(menu.search_cursor, n - 1);
    const std::size_t rows = env.list_rows(window);
    const ListWindow shown = list_window_begin(page, n, k, menu.search_scroll, rows, "tracks");
    for (std::size_t i = shown.first; i < shown.first + shown.count; ++i) {
        const content::CampaignMap& map = campaign.maps[results[i]];
        page.row(i == k, OwnText::format("{} {} {}   {} {}", map_name(map, 20).padded_right(20),
                                         tier_of_track(campaign.cups, results[i]).padded_right(10),
                                         time_text(map.medals().author).padded_left(9),
                                         best_text(env.progress, map.id).padded_left(9),
                                         medal_word(env.progress.medal(map))));
    }
    list_window_end(page, n, shown, rows, "tracks");
    return std::move(page).hints(
        OwnText::format("{} {} found   Up/Down move, Enter open, Backspace delete, Escape clear", n,
                        n == 1 ? OwnText("track") : OwnText("tracks")));
}

Page cup_page(Menu& menu, const MenuEnv& env, const CampaignView& campaign) {
    using namespace campaign_pages_detail;
    const content::campaign::Cup& cup = selected(menu, campaign);
    const std::size_t n = cup.tracks.size();
    const std::size_t k = std::min(menu.cup_cursor, n - 1);
    const auto medalled = std::count_if(cup.tracks.begin(), cup.tracks.end(), [&](std::uint32_t track) {
        return env.progress.medal(campaign.maps[track]) != content::no_medal;
    });

    Page page;
    page.title(tier_text(cup.tier).ascii_upper());
    page.plain(OwnText::format("{} of {} tracks with a medal", medalled, n));
    page.open_blank();
    page.note("  track                cp liked     author   your best medal      record  holder");

    const std::size_t rows = env.list_rows(window);
    const ListWindow shown = list_window_begin(page, n, k, menu.cup_scroll, rows, "tracks");
    for (std::size_t i = shown.first; i < shown.first + shown.count; ++i) {
        const content::CampaignMap& map = campaign.maps[cup.tracks[i]];
        const auto liked = liked_percent(env.votes, map.id);
        const auto record = env.records.find(map.id);
        const bool held = record != env.records.end();
        page.row(i == k,
                 OwnText::format("{} {:>2} {}  {}   {} {}  {}  {}", map_name(map, 20).padded_right(20),
                                 map.checkpoints,
                                 (liked ? OwnText::format("{}%", *liked) : OwnText("-")).padded_left(5),
                                 time_text(map.medals().author).padded_left(9),
                                 best_text(env.progress, map.id).padded_left(9),
                                 medal_word(env.progress.medal(map)).padded_right(6),
                                 (held ? time_text(record->second.time) : OwnText("-")).padded_left(9),
                                 held ? badged_name(env, record->second.holder, 9) : OwnText("nobody yet")));
    }
    list_window_end(page, n, shown, rows, "tracks");

    const OwnText place = OwnText::format("Track {} of {}   ", k + 1, n);
    if (env.gamepad) return std::move(page).hints(place + "Up/Down move, A open, B back");
    page.open_blank();
    page.plain(search_intro);
    return std::move(page).hints(place + "Up/Down move, Enter open, Escape back");
}

}  // namespace client::menu
