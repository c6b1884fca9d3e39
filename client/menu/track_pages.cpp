#include "client/menu/track_pages.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "client/menu/campaign_pages.hpp"
#include "client/menu/text.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/settings/game_settings.hpp"

namespace client::menu {

using common::OwnText;
using common::ShownText;

namespace track_pages_detail {

// The four medal ghosts, best first, as the rows list them.
constexpr std::array<content::Medal, 4> ghost_medals{content::author_medal, content::gold_medal,
                                                     content::silver_medal, content::bronze_medal};

game::race::RaceTime medal_time(const content::Medals& medals, content::Medal medal) {
    switch (medal) {
        case content::author_medal:
            return medals.author;
        case content::gold_medal:
            return medals.gold;
        case content::silver_medal:
            return medals.silver;
        default:
            return medals.bronze;
    }
}

// "Author ghost": the medal word with all but its first letter in lower case.
OwnText ghost_name(content::Medal medal) {
    static const std::array<OwnText, 5> names{"", "Bronze ghost", "Silver ghost", "Gold ghost", "Author ghost"};
    return medal < names.size() ? names[medal] : OwnText();
}

OwnText likes_line(const neighbours::VoteData& votes, std::string_view id) {
    const auto found = votes.likes.find(id);
    const std::uint64_t total =
        found == votes.likes.end() ? 0 : std::uint64_t{found->second.up} + found->second.down;
    const auto liked = liked_percent(votes, id);
    if (!liked) return "No votes yet";
    return OwnText::format("Liked {}% of {} {}", *liked, total, total == 1 ? OwnText("driver") : OwnText("drivers"));
}

std::optional<game::wire::likes::Vote> own_thumb(const neighbours::VoteData& votes, std::string_view id) {
    if (!votes.my_thumbs) return std::nullopt;
    const auto found = votes.my_thumbs->find(id);
    if (found == votes.my_thumbs->end()) return std::nullopt;
    return found->second;
}

}  // namespace track_pages_detail

OwnText place_text(std::uint32_t place) {
    if (place == 1) return "World record";
    const std::uint32_t last_two = place % 100;
    OwnText suffix = "th";
    if (last_two < 11 || last_two > 13) {
        if (place % 10 == 1) suffix = "st";
        if (place % 10 == 2) suffix = "nd";
        if (place % 10 == 3) suffix = "rd";
    }
    return OwnText::format("{}{} place", place, suffix);
}

Page track_page(const Menu& menu, const MenuEnv& env, const content::CampaignMap& map, std::uint32_t tier) {
    using namespace track_pages_detail;
    const content::Medals medals = map.medals();
    Page page;
    // The track's name, style and length are its files' words.
    page.title(OwnText(ShownText::cut(map.name)).ascii_upper());
    page.plain(OwnText::format("{}   {}   {} checkpoints", ShownText::cut(map.style), ShownText::cut(map.length),
                               map.checkpoints));
    page.plain(likes_line(env.votes, map.id));
    page.open_blank();

    page.field("Author", time_text(medals.author));
    const auto best = env.progress.best(map.id);
    const content::Medal medal = env.progress.medal(map);
    OwnText best_text = best ? time_text(*best) : OwnText("-");
    if (medal != content::no_medal) best_text += OwnText::format("   {}", medal_word(medal));
    page.field("Your best", best_text);
    const auto record = env.records.find(map.id);
    if (record == env.records.end()) {
        page.field("World record", "nobody yet");
    } else {
        // The holder's name as the records service gave it finds the flag;
        // its shown copy is cut and cleaned.
        const common::ShownText holder = common::ShownText::cut(record->second.holder);
        const auto flag = env.flags.find(record->second.holder);
        page.field("World record",
                   OwnText::format("{} by {}", time_text(record->second.time),
                                   settings::shown_badge(flag == env.flags.end() ? std::string_view() : flag->second,
                                                    OwnText(holder))));
    }

    const std::size_t b = env.board.size();
    const bool signed_in = env.signed_in();
    const std::size_t rows = Menu::track_rows(env.account, b);
    const std::size_t k = std::min(menu.track_cursor, rows - 1);

    page.heading("DRIVE");
    page.row(k == 0, "Drive this track");
    page.row(k == 1, "Race a ghost");

    page.heading("REPLAYS");
    for (std::size_t i = 0; i < b; ++i) {
        const BoardEntry& entry = env.board[i];
        page.row(k == 2 + i, OwnText::format("Watch {}   {} {}", place_text(entry.place).padded_right(12),
                                             badged_name(env, entry.name, 20).padded_right(23),
                                             time_text(entry.time).padded_left(10)));
    }
    for (std::size_t j = 0; j < ghost_medals.size(); ++j) {
        const content::Medal ghost = ghost_medals[j];
        page.row(k == 2 + b + j,
                 OwnText::format("Watch {}   {} {}", ghost_name(ghost).padded_right(12), OwnText::spaces(23),
                                 time_text(medal_time(medals, ghost)).padded_left(10)));
    }

    const bool on_thumbs = signed_in && k == rows - 2;
    const bool on_tier = signed_in && k == rows - 1;
    if (signed_in) {
        page.heading("YOUR VOTE");
        page.row(on_thumbs,
                 thumbs::rate_row(own_thumb(env.votes, map.id), on_thumbs ? menu.thumb_pick : std::nullopt));
        const bool mine = env.votes.my_tier(map.id) == tier;
        page.row(on_tier, OwnText::format("{}< {} >{}", OwnText("Rate difficulty").padded_right(18),
                                          ShownText::cut(content::campaign::tier_name(tier)),
                                          mine ? OwnText("  your vote") : OwnText()));
    }

    if (on_thumbs) {
        return std::move(page).hints(
            env.gamepad ? OwnText("Up/Down move, left and right pick a thumb, A vote, B back to the cup")
                        : OwnText("Up/Down move, Left/Right pick a thumb, Enter vote, Escape back to the cup"));
    }
    if (on_tier) {
        return std::move(page).hints(
            env.gamepad ? OwnText("Up/Down move, left and right pick a difficulty, A vote, B back to the cup")
                        : OwnText("Up/Down move, Left/Right pick a difficulty, Enter vote, Escape back to the cup"));
    }
    return std::move(page).hints(env.gamepad ? OwnText("Up/Down move, A select, B back to the cup")
                                             : OwnText("Up/Down move, Enter select, Escape back to the cup"));
}

Page ghosts_page(const Menu& menu, const MenuEnv& env, const content::CampaignMap& map) {
    using namespace track_pages_detail;
    const content::Medals medals = map.medals();
    Page page;
    page.title(screen_info(Screen::Ghosts).title);
    page.plain(OwnText::format("Pick a ghost to race on {}", ShownText::cut(map.name)));

    const std::size_t b = env.board.size();
    const std::size_t k = std::min(menu.ghost_cursor, b + 3);
    page.heading("MEDAL TIMES");
    for (std::size_t j = 0; j < ghost_medals.size(); ++j) {
        const content::Medal ghost = ghost_medals[j];
        page.row(k == j,
                 OwnText::format("{} {}", medal_word(ghost).padded_right(8), time_text(medal_time(medals, ghost))));
    }
    if (b > 0) {
        page.heading("TOP DRIVERS");
        for (std::size_t i = 0; i < b; ++i) {
            const BoardEntry& entry = env.board[i];
            page.row(k == 4 + i, OwnText::format("{} {} {}", place_text(entry.place).padded_right(12),
                                                 OwnText(ShownText::cut(clean_name(entry.name), 20)).padded_right(20),
                                                 time_text(entry.time).padded_left(10)));
        }
    }
    return std::move(page).hints(env.gamepad ? OwnText("Up/Down move, A select, B back to the track")
                                             : OwnText("Up/Down move, Enter select, Escape back to the track"));
}

}  // namespace client::menu
