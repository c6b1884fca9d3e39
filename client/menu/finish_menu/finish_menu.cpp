#include "client/menu/finish_menu/finish_menu.hpp"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/menu/text.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "common/panic.hpp"

namespace client::menu::finish_menu {

namespace finish_build {

using common::OwnText;
using game::wire::likes::Vote;

// Every line of a menu has at least the width of the gamepad's thumbs hint.
const OwnText THUMBS_PAD_HINT = "D-pad or stick move, left and right pick a thumb, A vote";

std::string vote_text(Vote v) {
    return v == Vote::Up ? "Up" : "Down";
}

TierIndex tier_of_track(std::uint32_t track) {
    const std::vector<content::CampaignMap>& maps = content::campaign::maps();
    if (track >= maps.size()) common::panic("a campaign track has a tier");
    const std::optional<std::uint32_t> tier = content::campaign::tier_of(maps[track].difficulty);
    if (!tier) common::panic("a campaign track has a tier");
    return *tier;
}

// Steps 5 and 6 of making a menu, shared by both makers.
FinishMenu made(std::uint32_t track, std::vector<FinishRow> rows, RatingState rated, float now) {
    FinishMenu menu;
    menu.rows = std::move(rows);
    menu.rows.push_back(row::Thumbs{});
    menu.rows.push_back(row::Difficulty{});
    menu.track = track;
    menu.tier = tier_of_track(track);
    if (rated == RatingState::VotedUp || rated == RatingState::VotedDown) {
        menu.thumb = rated == RatingState::VotedUp ? Vote::Up : Vote::Down;
        menu.vote = menu.thumb;
    }
    menu.opened_at = now;
    if (const std::optional<std::uint32_t> next = content::campaign::next_in_cup(track))
        menu.next_title = content::campaign::maps().at(*next).name;
    return menu;
}

OwnText choice_row_text(const FinishMenu& menu, const FinishChoice& choice, const OwnText& cup_tier) {
    return std::visit(
        [&](const auto& c) -> OwnText {
            using T = std::decay_t<decltype(c)>;
            // The next track's title is its files'.
            if constexpr (std::is_same_v<T, choice::NextTrack>)
                return "Next track   " + OwnText(common::ShownText::cut(menu.next_title));
            else if constexpr (std::is_same_v<T, choice::DriveAgain>)
                return "Drive again";
            else if constexpr (std::is_same_v<T, choice::BackToCup>)
                return "Back to " + cup_tier;
            else if constexpr (std::is_same_v<T, choice::WatchAgain>)
                return "Watch it again";
            else if constexpr (std::is_same_v<T, choice::LeaveRoom>)
                return "Leave the room";
            else
                common::panic("a vote is what a rating row chooses, not a row");
        },
        choice);
}

OwnText hint_of(const FinishMenu& menu, bool gamepad) {
    const bool inside = menu.selected < menu.rows.size();
    if (inside && std::holds_alternative<row::Thumbs>(menu.rows[menu.selected]))
        return gamepad ? THUMBS_PAD_HINT : OwnText("Up/Down move, Left/Right pick a thumb, Enter vote");
    if (inside && std::holds_alternative<row::Difficulty>(menu.rows[menu.selected]))
        return gamepad ? OwnText("D-pad or stick move, left and right vote how hard")
                       : OwnText("Up/Down move, Left/Right vote how hard");
    return gamepad ? OwnText("D-pad or stick move, A select") : OwnText("Up/Down move, Enter select");
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(begin));
            return out;
        }
        out.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

}  // namespace finish_build

std::string text_of(const FinishChoice& choice) {
    using namespace finish_build;
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, choice::NextTrack>)
                return "NextTrack";
            else if constexpr (std::is_same_v<T, choice::DriveAgain>)
                return "DriveAgain";
            else if constexpr (std::is_same_v<T, choice::BackToCup>)
                return "BackToCup";
            else if constexpr (std::is_same_v<T, choice::WatchAgain>)
                return "WatchAgain";
            else if constexpr (std::is_same_v<T, choice::LeaveRoom>)
                return "LeaveRoom";
            else if constexpr (std::is_same_v<T, choice::Vote>)
                return c.value ? fmt::format("Vote(Some({}))", vote_text(*c.value)) : "Vote(None)";
            else
                return c.tier ? fmt::format("RateDifficulty(Some({}))", *c.tier) : "RateDifficulty(None)";
        },
        choice);
}

std::optional<FinishMenu> FinishMenu::for_finish(std::uint32_t track, std::uint8_t medal_before,
                                                 std::uint8_t medal_now, std::uint8_t room_kind,
                                                 RatingState rated, float now) {
    using namespace finish_build;
    if (room_kind != ROOM_ALONE && room_kind != ROOM_TIME_ATTACK) return std::nullopt;
    const bool better = medal_now > medal_before;
    if (!better && rated != RatingState::NotRated) return std::nullopt;
    const bool has_next = content::campaign::next_in_cup(track).has_value();
    std::vector<FinishRow> rows;
    auto add = [&](FinishChoice c) { rows.push_back(row::Choice{c}); };
    if (room_kind == ROOM_TIME_ATTACK) {
        add(choice::DriveAgain{});
        add(choice::LeaveRoom{});
    } else if (better && has_next) {
        add(choice::NextTrack{});
        add(choice::DriveAgain{});
        add(choice::BackToCup{});
    } else if (better) {
        add(choice::BackToCup{});
        add(choice::DriveAgain{});
    } else {
        add(choice::DriveAgain{});
        if (has_next) add(choice::NextTrack{});
        add(choice::BackToCup{});
    }
    return made(track, std::move(rows), rated, now);
}

FinishMenu FinishMenu::for_watch(std::uint32_t track, RatingState rated, float now) {
    using namespace finish_build;
    return made(track, {row::Choice{choice::WatchAgain{}}, row::Choice{choice::BackToCup{}}}, rated, now);
}

MenuLook FinishMenu::look_as_is(bool gamepad) const {
    using namespace finish_build;
    const std::size_t cup = content::campaign::cup_of(track).first;
    const OwnText cup_tier =
        common::ShownText::cut(content::campaign::tier_name(content::campaign::cups_now()->at(cup).tier));

    MenuLook look;
    std::size_t breaks = 0;
    std::optional<std::size_t> selected_mark;
    const bool replay = std::ranges::any_of(rows, [](const FinishRow& r) {
        const auto* c = std::get_if<row::Choice>(&r);
        return c && std::holds_alternative<choice::WatchAgain>(c->choice);
    });
    if (replay) {
        look.text = "END OF THE REPLAY\n\n";
        breaks = 2;
        look.marks.emplace_back(0, LineStyle::Heading);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        look.rows.push_back(breaks);
        const bool is_selected = i == selected;
        if (is_selected) {
            look.selected_line = breaks;
            look.marks.emplace_back(breaks, LineStyle::Selected);
        }
        look.text += is_selected ? OwnText("> ") : OwnText("  ");
        look.text += std::visit(
            [&](const auto& r) -> OwnText {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, row::Choice>) {
                    return choice_row_text(*this, r.choice, cup_tier);
                } else if constexpr (std::is_same_v<T, row::Thumbs>) {
                    return thumbs::rate_row(vote, is_selected ? std::optional(thumb) : std::nullopt);
                } else {
                    OwnText t = OwnText("Rate difficulty").padded_right(18) + "< " +
                                common::ShownText::cut(content::campaign::tier_name(tier)) + " >";
                    if (your_tier_vote == tier) t += "  your vote";
                    return t;
                }
            },
            rows[i]);
        look.text += "\n";
        ++breaks;
    }
    look.text += "\n";
    ++breaks;
    look.text += hint_of(*this, gamepad);
    look.marks.emplace_back(breaks, LineStyle::Hints);
    look.line_count = breaks + 1;
    return look;
}

MenuLook FinishMenu::look(bool gamepad) {
    using namespace finish_build;
    if (!width) {
        FinishMenu copy = *this;
        std::size_t widest = 0;
        for (std::uint32_t s = 0; s < rows.size(); ++s)
            for (TierIndex t = 0; t < 5; ++t)
                for (const game::wire::likes::Vote th :
                     {game::wire::likes::Vote::Up, game::wire::likes::Vote::Down})
                    for (const bool pad : {false, true}) {
                        copy.selected = s;
                        copy.tier = t;
                        copy.thumb = th;
                        // Held here: the lines are views into its text.
                        const MenuLook each = copy.look_as_is(pad);
                        for (std::string_view l : lines_of(each.text))
                            widest = std::max(widest, char_count(l));
                    }
        width = std::uint32_t(widest);
    }
    MenuLook look = look_as_is(gamepad);
    OwnText padded;
    const std::string_view all = look.text;
    std::size_t at = 0;
    for (std::string_view l : lines_of(all)) {
        if (at > 0) padded += "\n";
        padded += look.text.piece(at, l.size()).padded_right(*width);
        at += l.size() + 1;
    }
    look.text = std::move(padded);
    return look;
}

bool FinishMenu::picks_sideways() const {
    if (selected >= rows.size()) common::panic("the finish menu's selected row is one of its rows");
    return !std::holds_alternative<row::Choice>(rows[selected]);
}

}  // namespace client::menu::finish_menu
