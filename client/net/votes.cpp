#include "client/net/votes.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/app/game.hpp"
#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/net/account_events.hpp"
#include "common/log.hpp"

namespace client::net {

using velarkin_client::GameState;

namespace votes_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";
constexpr double VOTE_FAILED_NOTICE_S = 10.0;
using client::account::Vote;

std::string_view vote_word(const std::optional<Vote>& vote) {
    if (!vote) return "none";
    return *vote == Vote::Up ? "up" : "down";
}

std::string vote_debug(const std::optional<Vote>& vote) {
    if (!vote) return "None";
    return *vote == Vote::Up ? "Some(Up)" : "Some(Down)";
}

void set_own_vote(Game& game, std::string_view track, const std::optional<Vote>& vote) {
    auto& mine = game.votes.my_thumbs;
    if (!mine) mine.emplace();
    if (vote)
        mine->insert_or_assign(std::string(track), *vote);
    else if (const auto it = mine->find(track); it != mine->end())
        mine->erase(it);
}

void set_own_tier(Game& game, std::string_view track, const std::optional<std::size_t>& tier) {
    auto& mine = game.votes.my_tiers;
    if (tier)
        mine.insert_or_assign(std::string(track), static_cast<std::uint32_t>(*tier));
    else if (const auto it = mine.find(track); it != mine.end())
        mine.erase(it);
}

}  // namespace votes_detail

void cast_vote(Game& game, std::size_t campaign_index, std::optional<client::account::Vote> vote) {
    using namespace votes_detail;
    const std::string& track = client::campaign::maps().at(campaign_index).id;
    common::log::info(LOG, "voting {} on track {}", vote_word(vote), track);
    set_own_vote(game, track, vote);
    if (!game.account.signed_in()) return;
    const std::string body =
        fmt::format("{{\"track\":{},\"vote\":\"{}\"}}", client::account::json_string(track), vote_word(vote));
    game.account.vote_calls.emplace_back(track, vote,
                                         game.account.post("/api/game/vote", "application/json",
                                                           client::account::Bytes(body.begin(), body.end())));
}

void cast_tier_vote(Game& game, std::size_t campaign_index, std::optional<std::size_t> tier) {
    using namespace votes_detail;
    const std::string& track = client::campaign::maps().at(campaign_index).id;
    const std::string_view word = tier && *tier < std::size(client::campaign::tier_names)
                                      ? client::campaign::tier_names[*tier]
                                      : std::string_view("none");
    common::log::info(LOG, "rating track {} {}", track, word);
    set_own_tier(game, track, tier);
    if (!game.account.signed_in()) return;
    const std::string body =
        fmt::format("{{\"tier\":\"{}\",\"track\":{}}}", word, client::account::json_string(track));
    game.account.tier_vote_calls.push_back(
        {game.account.post("/api/game/tier_vote", "application/json",
                           client::account::Bytes(body.begin(), body.end())),
         track});
}

void ratings_loaded(Game& game, const client::account::Ratings& ratings) {
    client::menu::seam::VoteData& votes = game.votes;
    votes.likes.clear();
    for (const auto& [track, likes] : ratings.likes)
        votes.likes.insert_or_assign(track, client::campaign::Likes{likes.up, likes.down});
    votes.my_thumbs.reset();
    if (ratings.mine) votes.my_thumbs.emplace(ratings.mine->begin(), ratings.mine->end());
    votes.tier_votes.clear();
    for (const auto& [track, counts] : ratings.tier_counts) votes.tier_votes.insert_or_assign(track, counts);
    votes.my_tiers.clear();
    for (const auto& [track, tier] : ratings.my_tiers)
        votes.my_tiers.insert_or_assign(track, static_cast<std::uint32_t>(tier));
    common::log::info(votes_detail::LOG, "ratings for {} tracks, {} of them voted on by the driver",
                      votes.likes.size(), votes.my_thumbs ? votes.my_thumbs->size() : 0);
    // Re-ranked now only where no track is being driven.
    const bool idle = !game.session || !game.session->track || game.session->backdrop;
    if (game.state == GameState::MainMenu && idle)
        rank_cups(game);
    else
        game.account_records.cups_to_rank = true;
}

void vote_counted(Game& game, const client::account::event::Voted& voted) {
    using namespace votes_detail;
    common::log::info(LOG, "the vote {} on track {} stands: {} up, {} down", vote_debug(voted.vote),
                      voted.track, voted.up, voted.down);
    game.votes.likes.insert_or_assign(voted.track, client::campaign::Likes{voted.up, voted.down});
    set_own_vote(game, voted.track, voted.vote);
}

void vote_failed(Game& game, std::string_view track, std::string_view why) {
    using namespace votes_detail;
    // The shown votes go back to what the website holds.
    game.account.load_ratings();
    common::log::warn(LOG, "the vote on track {} was refused: {}", track, why);
    std::string text =
        fmt::format("Your vote on {} didn't go through. Try again in a moment.", track_title(track));
    if (game.state == GameState::MainMenu) {
        game.menu_notice = std::move(text);
        return;
    }
    if (!game.session) return;
    game.session->notice = std::move(text);
    game.session->notice_until = game.now + VOTE_FAILED_NOTICE_S;
    game.session->notice_color.reset();
}

void tier_vote_counted(Game& game, const client::account::event::TierVoted& voted) {
    using namespace votes_detail;
    const std::string mine = voted.tier ? fmt::format("Some({})", *voted.tier) : std::string("None");
    common::log::info(LOG, "the difficulty vote {} on track {} stands: [{}]", mine, voted.track,
                      fmt::join(voted.counts, ", "));
    game.votes.tier_votes.insert_or_assign(voted.track, voted.counts);
    set_own_tier(game, voted.track, voted.tier);
}

void rank_cups(Game& game) {
    game.account_records.cups_to_rank = false;
    const std::uint32_t selected = game.menu.selected_campaign();
    if (!client::campaign::rank_cups(game.votes.likes)) return;
    const auto [cup, row] = client::campaign::cup_of(selected);
    const auto cups = client::campaign::cups_now();
    if (std::min(game.menu.campaign_cursor, cups->size() - 1) == cup) game.menu.cup_cursor = row;
}

}  // namespace client::net
