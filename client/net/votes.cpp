#include "client/net/votes.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/net/account_events.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"

namespace client::net {

namespace votes_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";
using client::account::Vote;

std::string_view vote_word(const std::optional<Vote>& vote) {
    if (!vote) return "none";
    return *vote == Vote::Up ? "up" : "down";
}

std::string vote_debug(const std::optional<Vote>& vote) {
    if (!vote) return "None";
    return *vote == Vote::Up ? "Some(Up)" : "Some(Down)";
}

void set_own_vote(VoteData& votes, std::string_view track, const std::optional<Vote>& vote) {
    auto& mine = votes.my_thumbs;
    if (!mine) mine.emplace();
    if (vote)
        mine->insert_or_assign(std::string(track), *vote);
    else if (const auto it = mine->find(track); it != mine->end())
        mine->erase(it);
}

void set_own_tier(VoteData& votes, std::string_view track, const std::optional<std::size_t>& tier) {
    auto& mine = votes.my_tiers;
    if (tier)
        mine.insert_or_assign(std::string(track), static_cast<std::uint32_t>(*tier));
    else if (const auto it = mine.find(track); it != mine.end())
        mine.erase(it);
}

}  // namespace votes_detail

void cast_vote(VoteData& votes, client::account::Account& account, std::size_t campaign_index,
               std::optional<client::account::Vote> vote) {
    using namespace votes_detail;
    const std::string& track = client::content::campaign::maps().at(campaign_index).id;
    common::log::info(LOG, "voting {} on track {}", vote_word(vote), track);
    set_own_vote(votes, track, vote);
    if (!account.signed_in()) return;
    const std::string body =
        fmt::format("{{\"track\":{},\"vote\":\"{}\"}}", client::account::json_string(track), vote_word(vote));
    account.vote_calls.emplace_back(
        track, vote,
        account.post("/api/game/vote", "application/json", client::https::Bytes(body.begin(), body.end())));
}

void cast_tier_vote(VoteData& votes, client::account::Account& account, std::size_t campaign_index,
                    std::optional<std::size_t> tier) {
    using namespace votes_detail;
    const std::string& track = client::content::campaign::maps().at(campaign_index).id;
    const std::string_view word = tier && *tier < std::size(client::content::campaign::tier_names)
                                      ? client::content::campaign::tier_names[*tier]
                                      : std::string_view("none");
    common::log::info(LOG, "rating track {} {}", track, word);
    set_own_tier(votes, track, tier);
    if (!account.signed_in()) return;
    const std::string body =
        fmt::format("{{\"tier\":\"{}\",\"track\":{}}}", word, client::account::json_string(track));
    account.tier_vote_calls.push_back({account.post("/api/game/tier_vote", "application/json",
                                                    client::https::Bytes(body.begin(), body.end())),
                                       track});
}

void ratings_loaded(VoteData& votes, const client::account::Ratings& ratings) {
    votes.likes.clear();
    for (const auto& [track, likes] : ratings.likes)
        votes.likes.insert_or_assign(track, client::content::campaign::Likes{likes.up, likes.down});
    votes.my_thumbs.reset();
    if (ratings.mine) votes.my_thumbs.emplace(ratings.mine->begin(), ratings.mine->end());
    votes.tier_votes.clear();
    for (const auto& [track, counts] : ratings.tier_counts) votes.tier_votes.insert_or_assign(track, counts);
    votes.my_tiers.clear();
    for (const auto& [track, tier] : ratings.my_tiers)
        votes.my_tiers.insert_or_assign(track, static_cast<std::uint32_t>(tier));
    common::log::info(votes_detail::LOG, "ratings for {} tracks, {} of them voted on by the driver",
                      votes.likes.size(), votes.my_thumbs ? votes.my_thumbs->size() : 0);
}

void vote_counted(VoteData& votes, const client::account::event::Voted& voted) {
    using namespace votes_detail;
    common::log::info(LOG, "the vote {} on track {} stands: {} up, {} down", vote_debug(voted.vote),
                      voted.track, voted.up, voted.down);
    votes.likes.insert_or_assign(voted.track, client::content::campaign::Likes{voted.up, voted.down});
    set_own_vote(votes, voted.track, voted.vote);
}

common::OwnText vote_failed(client::account::Account& account, std::string_view track, std::string_view why) {
    using namespace votes_detail;
    // The shown votes go back to what the website holds.
    account.load_ratings();
    common::log::warn(LOG, "the vote on track {} was refused: {}", track,
                      common::log::outside_text(why, 200));
    return common::OwnText::format("Your vote on {} didn't go through. Try again in a moment.", track_title(track));
}

void tier_vote_counted(VoteData& votes, const client::account::event::TierVoted& voted) {
    using namespace votes_detail;
    const std::string mine = voted.tier ? fmt::format("Some({})", *voted.tier) : std::string("None");
    common::log::info(LOG, "the difficulty vote {} on track {} stands: [{}]", mine, voted.track,
                      fmt::join(voted.counts, ", "));
    votes.tier_votes.insert_or_assign(voted.track, voted.counts);
    set_own_tier(votes, voted.track, voted.tier);
}

void rank_cups(client::account::AccountRecords& records, const VoteData& votes, client::menu::Menu& menu) {
    records.cups_to_rank = false;
    const std::uint32_t selected = menu.selected_campaign();
    if (!client::content::campaign::rank_cups(votes.likes)) return;
    const auto [cup, row] = client::content::campaign::cup_of(selected);
    const auto cups = client::content::campaign::cups_now();
    if (std::min(menu.campaign_cursor, cups->size() - 1) == cup) menu.cup_cursor = row;
}

void rank_cups_on_leaving(client::account::AccountRecords& records, client::menu::MenuRecords& menus) {
    if (records.cups_to_rank) rank_cups(records, menus.votes, menus.menu);
}

}  // namespace client::net
