#include "client/account/replies.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "game/json/pull_parser.hpp"
#include "game/json/quoted.hpp"
#include "game/json/struct_reader.hpp"
#include "game/json/values.hpp"
#include "game/wire/style/car_style_json.hpp"

namespace client::account {
namespace replies_detail {

using P = game::json::PullParser;
template <class R>
using F = game::json::Field<R, P>;

// The reply is the record and nothing else.
template <class R, std::size_t N>
common::Result<R> whole(BodyView body, std::string_view name, const F<R> (&fields)[N]) {
    P p(body);
    auto read = game::json::read_struct<R, P>(p, name, std::span<const F<R>>(fields));
    if (!read) return read;
    p.finish();
    if (!p.ok()) return p.failure();
    return read;
}

// A record inside another; a failure stays in the parser.
template <class R, std::size_t N>
void nested(P& p, std::string_view name, const F<R> (&fields)[N], R& out) {
    if (auto read = game::json::read_struct<R, P>(p, name, std::span<const F<R>>(fields)))
        out = std::move(*read);
}

template <class R, std::size_t N>
void list(P& p, std::string_view name, const F<R> (&fields)[N], std::vector<R>& out) {
    if (!p.begin_array()) return;
    while (p.next_element()) {
        auto read = game::json::read_struct<R, P>(p, name, std::span<const F<R>>(fields));
        if (!read) return;
        out.push_back(std::move(*read));
    }
}

std::int64_t i64(P& p) {
    return p.signed_integer(std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(),
                            "an integer from -9223372036854775808 to 9223372036854775807");
}
std::uint32_t u32(P& p) {
    return static_cast<std::uint32_t>(
        p.unsigned_integer(std::numeric_limits<std::uint32_t>::max(), "an integer from 0 to 4294967295"));
}
std::uint64_t u64(P& p) {
    std::uint64_t v = 0;
    game::json::read_value(p, v);
    return v;
}
template <class T>
void opt(P& p, std::optional<T>& v) {
    game::json::read_value(p, v);
}

template <class R>
constexpr void (*keep)(R&) = &game::json::keep_default<R>;

const F<Me> ME[] = {{"username", [](P& p, Me& r) { r.username = p.string(); }}};
const F<LinkStart> LINK_START[] = {{"code", [](P& p, LinkStart& r) { r.code = p.string(); }}};
const F<LinkPoll> LINK_POLL[] = {
    {"ready", [](P& p, LinkPoll& r) { r.ready = p.boolean(); }},
    {"token", [](P& p, LinkPoll& r) { r.token = p.string(); }, keep<LinkPoll>, true},
    {"username", [](P& p, LinkPoll& r) { r.username = p.string(); }, keep<LinkPoll>, true},
};
const F<TicketReply> TICKET[] = {{"ticket", [](P& p, TicketReply& r) { r.ticket = p.string(); }}};
const F<TrackBest> TRACK_BEST[] = {
    {"track", [](P& p, TrackBest& r) { r.track = p.string(); }},
    {"best", [](P& p, TrackBest& r) { r.best = u64(p); }},
    {"finishes", [](P& p, TrackBest& r) { r.finishes = u64(p); }},
};
const F<TrackRecord> TRACK_RECORD[] = {
    {"track", [](P& p, TrackRecord& r) { r.track = p.string(); }},
    {"driver", [](P& p, TrackRecord& r) { r.driver = p.string(); }},
    {"flag", [](P& p, TrackRecord& r) { r.flag = p.string(); }, keep<TrackRecord>, true},
    {"time", [](P& p, TrackRecord& r) { r.time = u64(p); }},
};
const F<RankedRating> RANKED_RATING[] = {
    {"mu", [](P& p, RankedRating& r) { r.mu = p.floating(); }},
    {"sigma", [](P& p, RankedRating& r) { r.sigma = p.floating(); }},
    {"display", [](P& p, RankedRating& r) { r.display = i64(p); }},
    {"division", [](P& p, RankedRating& r) { r.division = p.string(); }},
    {"matches", [](P& p, RankedRating& r) { r.matches = i64(p); }},
};
const F<RunningMatch> RUNNING_MATCH[] = {
    {"match_key", [](P& p, RunningMatch& r) { r.match_key = p.string(); }},
    {"drivers",
     [](P& p, RunningMatch& r) {
         if (!p.begin_array()) return;
         while (p.next_element()) r.drivers.push_back(p.string());
     }},
};
// Null gives none; anything else is read by `read` into the value.
template <class T, class Read>
void or_null(P& p, std::optional<T>& out, Read read) {
    const auto kind = p.peek();
    if (!kind) return;
    if (*kind == game::json::Kind::null) {
        p.null();
        out.reset();
        return;
    }
    read(out);
}
const F<RankedMe> RANKED_ME[] = {
    {"rating", [](P& p, RankedMe& r) { nested(p, "RankedRating", RANKED_RATING, r.rating); }},
    {"running",
     [](P& p, RankedMe& r) {
         or_null(p, r.running, [&](auto& o) {
             RunningMatch match;
             nested(p, "RunningMatch", RUNNING_MATCH, match);
             if (p.ok()) o = std::move(match);
         });
     },
     keep<RankedMe>, false},
};
const F<TrackBuild> TRACK_BUILD[] = {{"matches", [](P& p, TrackBuild& r) { r.matches = p.boolean(); }}};
const F<TrackLikes> TRACK_LIKES[] = {
    {"track", [](P& p, TrackLikes& r) { r.track = p.string(); }},
    {"up", [](P& p, TrackLikes& r) { r.up = u32(p); }},
    {"down", [](P& p, TrackLikes& r) { r.down = u32(p); }},
};
const F<TrackTiers> TRACK_TIERS[] = {
    {"track", [](P& p, TrackTiers& r) { r.track = p.string(); }},
    {"counts",
     [](P& p, TrackTiers& r) {
         game::json::read_exact_array(p, 5, "an array of 5 vote counts",
                                      [&](std::size_t i) { r.counts[i] = u32(p); });
     }},
};
// A vote, or null for none.
void optional_vote(P& p, std::optional<game::wire::likes::Vote>& out) {
    or_null(p, out, [&](auto& o) {
        if (auto vote = game::wire::likes::vote_from_json(p)) o = *vote;
    });
}
// An object of texts by track, or null for none.
void optional_names(P& p, std::optional<std::map<std::string, std::string>>& out) {
    or_null(p, out, [&](auto& o) {
        std::map<std::string, std::string> names;
        if (!p.begin_object("an object of tier names by track")) return;
        while (auto key = p.next_key()) {
            std::string name = p.string();
            if (!p.ok()) return;
            names.insert_or_assign(std::move(*key), std::move(name));
        }
        if (p.ok()) o = std::move(names);
    });
}
const F<RatingsReply> RATINGS[] = {
    {"ratings", [](P& p, RatingsReply& r) { list(p, "TrackLikes", TRACK_LIKES, r.ratings); }},
    {"mine",
     [](P& p, RatingsReply& r) {
         auto votes = game::wire::likes::votes_from_json(p);
         if (!votes) return;
         r.mine = std::move(*votes);
     },
     keep<RatingsReply>, true},
    {"tiers", [](P& p, RatingsReply& r) { list(p, "TrackTiers", TRACK_TIERS, r.tiers); }, keep<RatingsReply>,
     true},
    {"my_tiers", [](P& p, RatingsReply& r) { optional_names(p, r.my_tiers); }, keep<RatingsReply>, true},
};
const F<VoteReply> VOTE_REPLY[] = {
    {"vote", [](P& p, VoteReply& r) { optional_vote(p, r.vote); }, keep<VoteReply>, false},
    {"up", [](P& p, VoteReply& r) { r.up = u32(p); }},
    {"down", [](P& p, VoteReply& r) { r.down = u32(p); }},
};
const F<TierVoteReply> TIER_VOTE_REPLY[] = {
    {"tier", [](P& p, TierVoteReply& r) { opt(p, r.tier); }, keep<TierVoteReply>, false},
    {"counts",
     [](P& p, TierVoteReply& r) {
         game::json::read_exact_array(p, 5, "an array of 5 vote counts",
                                      [&](std::size_t i) { r.counts[i] = u32(p); });
     }},
};
const F<ProgressReply> PROGRESS[] = {
    {"tracks", [](P& p, ProgressReply& r) { list(p, "TrackBest", TRACK_BEST, r.tracks); }},
};
const F<SettingsDoc> SETTINGS_DOC[] = {
    {"settings", [](P& p, SettingsDoc& r) { r.settings = p.string(); }},
    {"updated_at", [](P& p, SettingsDoc& r) { r.updated_at = i64(p); }},
    {"flag", [](P& p, SettingsDoc& r) { opt(p, r.flag); }, keep<SettingsDoc>, true},
};
const F<SettingsStored> SETTINGS_STORED[] = {
    {"flag", [](P& p, SettingsStored& r) { opt(p, r.flag); }, keep<SettingsStored>, true},
};
const F<DriverCard> DRIVER_CARD[] = {
    {"place", [](P& p, DriverCard& r) { r.place = i64(p); }},
    {"ranked_total", [](P& p, DriverCard& r) { r.ranked_total = i64(p); }},
    {"score", [](P& p, DriverCard& r) { r.score = i64(p); }},
    {"records", [](P& p, DriverCard& r) { r.records = i64(p); }},
};
const F<RecordsReply> RECORDS[] = {
    {"records", [](P& p, RecordsReply& r) { list(p, "TrackRecord", TRACK_RECORD, r.records); }},
};
const F<InLine> IN_LINE[] = {
    {"queued", [](P& p, InLine& r) { r.queued = i64(p); }},
    {"ahead", [](P& p, InLine& r) { r.ahead = u64(p); }},
    {"wait_secs", [](P& p, InLine& r) { r.wait_secs = p.floating(); }},
};
const F<RunOutcome> RUN_OUTCOME[] = {
    {"time", [](P& p, RunOutcome& r) { r.time = u64(p); }},
    {"previous_best", [](P& p, RunOutcome& r) { opt(p, r.previous_best); }, keep<RunOutcome>, false},
    {"personal_best", [](P& p, RunOutcome& r) { r.personal_best = p.boolean(); }},
    {"place", [](P& p, RunOutcome& r) { opt(p, r.place); }, keep<RunOutcome>, false},
    {"drivers", [](P& p, RunOutcome& r) { r.drivers = u64(p); }},
    {"kept", [](P& p, RunOutcome& r) { r.kept = p.boolean(); }},
};
const F<GhostHeader> GHOST_HEADER[] = {
    {"driver", [](P& p, GhostHeader& r) { r.driver = p.string(); }},
    {"flag", [](P& p, GhostHeader& r) { r.flag = p.string(); }, keep<GhostHeader>, true},
    {"time", [](P& p, GhostHeader& r) { r.time = u64(p); }},
    {"car_style",
     [](P& p, GhostHeader& r) {
         auto style = game::wire::style::optional_car_style_from_json(p);
         if (!style) {
             if (p.ok()) p.fail(style.error().message);
             return;
         }
         r.car_style = std::move(*style);
     },
     keep<GhostHeader>, true},
};

}  // namespace replies_detail

using namespace replies_detail;

common::Result<Me> read_me(BodyView b) {
    return whole(b, "Me", ME);
}
common::Result<LinkStart> read_link_start(BodyView b) {
    return whole(b, "LinkStart", LINK_START);
}
common::Result<LinkPoll> read_link_poll(BodyView b) {
    return whole(b, "LinkPoll", LINK_POLL);
}
common::Result<TicketReply> read_ticket_reply(BodyView b) {
    return whole(b, "TicketReply", TICKET);
}
common::Result<ProgressReply> read_progress(BodyView b) {
    return whole(b, "ProgressReply", PROGRESS);
}
common::Result<SettingsDoc> read_settings_doc(BodyView b) {
    return whole(b, "SettingsDoc", SETTINGS_DOC);
}
common::Result<SettingsStored> read_settings_stored(BodyView b) {
    return whole(b, "SettingsStored", SETTINGS_STORED);
}
common::Result<RecordsReply> read_records(BodyView b) {
    return whole(b, "RecordsReply", RECORDS);
}
common::Result<InLine> read_in_line(BodyView b) {
    return whole(b, "InLine", IN_LINE);
}
common::Result<RunOutcome> read_run_outcome(BodyView b) {
    return whole(b, "RunOutcome", RUN_OUTCOME);
}
common::Result<GhostHeader> read_ghost_header(BodyView b) {
    return whole(b, "GhostHeader", GHOST_HEADER);
}
common::Result<TrackTiers> read_track_tiers(BodyView b) {
    return whole(b, "TrackTiers", TRACK_TIERS);
}
common::Result<TrackLikes> read_track_likes(BodyView b) {
    return whole(b, "TrackLikes", TRACK_LIKES);
}
common::Result<RankedRating> read_ranked_rating(BodyView b) {
    return whole(b, "RankedRating", RANKED_RATING);
}
common::Result<RunningMatch> read_running_match(BodyView b) {
    return whole(b, "RunningMatch", RUNNING_MATCH);
}
common::Result<RatingsReply> read_ratings(BodyView b) {
    return whole(b, "RatingsReply", RATINGS);
}
common::Result<VoteReply> read_vote_reply(BodyView b) {
    return whole(b, "VoteReply", VOTE_REPLY);
}
common::Result<TierVoteReply> read_tier_vote_reply(BodyView b) {
    return whole(b, "TierVoteReply", TIER_VOTE_REPLY);
}
common::Result<TrackBuild> read_track_build(BodyView b) {
    return whole(b, "TrackBuild", TRACK_BUILD);
}
common::Result<RankedMe> read_ranked_me(BodyView b) {
    return whole(b, "RankedMe", RANKED_ME);
}

common::Result<std::vector<DriverCard>> read_cards(BodyView body) {
    P p(body);
    std::vector<DriverCard> cards;
    if (p.begin_array("a sequence of DriverCard")) {
        while (p.next_element()) {
            DriverCard card;
            nested(p, "DriverCard", DRIVER_CARD, card);
            if (!p.ok()) break;
            cards.push_back(card);
        }
    }
    if (p.ok()) p.finish();
    if (!p.ok()) return p.failure();
    return cards;
}

std::optional<std::pair<GhostHeader, BodyView>> split_ghost(BodyView body) {
    const auto feed = std::find(body.begin(), body.end(), std::uint8_t{0x0A});
    if (feed == body.end()) return std::nullopt;
    const auto at = static_cast<std::size_t>(feed - body.begin());
    auto header = read_ghost_header(body.first(at));
    if (!header) return std::nullopt;
    return std::pair{std::move(*header), body.subspan(at + 1)};
}

std::string json_string(std::string_view text) {
    return game::json::quoted(text);
}

std::string settings_body(std::string_view settings, std::int64_t updated_at) {
    return fmt::format("{{\"settings\":{},\"updated_at\":{}}}", json_string(settings), updated_at);
}

}  // namespace client::account
