#pragma once
// The records the website and the records service answer with, and their
// strict readers. Every reply is one JSON value read whole: an object by
// field names (unknown keys skipped, a field given twice refused) or an array
// by position, numbers that fit their field, nothing but white space after.
// A reply that does not read is never partly used.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "game/wire/likes/vote.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::account {

struct Me {
    std::string username;
};

struct LinkStart {
    std::string code;
};

struct LinkPoll {
    bool ready = false;
    std::string token;
    std::string username;
};

struct TicketReply {
    std::string ticket;
};

struct TrackBest {
    std::string track;
    std::uint64_t best = 0;  // RaceTime units
    std::uint64_t finishes = 0;
    bool operator==(const TrackBest&) const = default;
};

struct TrackRecord {
    std::string track;
    std::string driver;
    std::string flag;
    std::uint64_t time = 0;
    bool operator==(const TrackRecord&) const = default;
};

struct RankedRating {
    double mu = 0;
    double sigma = 0;
    std::int64_t display = 0;
    std::string division;
    std::int64_t matches = 0;
};

struct RunningMatch {
    std::string match_key;
    std::vector<std::string> drivers;
};

// The driver's ranked standing and the match under way, if any.
struct RankedMe {
    RankedRating rating;
    std::optional<RunningMatch> running;
};

// Whether the service holds the build of a track the client asked about.
struct TrackBuild {
    bool matches = false;
};

struct TrackLikes {
    std::string track;
    std::uint32_t up = 0;
    std::uint32_t down = 0;
};

struct TrackTiers {
    std::string track;
    std::array<std::uint32_t, 5> counts{};
};

// GET /api/game/ratings as it reads; the account turns it into `Ratings`.
struct RatingsReply {
    std::vector<TrackLikes> ratings;
    std::optional<std::map<std::string, game::wire::likes::Vote>> mine;
    std::vector<TrackTiers> tiers;
    std::optional<std::map<std::string, std::string>> my_tiers;  // track → tier name
};

// POST /api/game/vote: the vote as the service now holds it and the counts.
struct VoteReply {
    std::optional<game::wire::likes::Vote> vote;
    std::uint32_t up = 0;
    std::uint32_t down = 0;
};

// POST /api/game/tier_vote.
struct TierVoteReply {
    std::optional<std::string> tier;
    std::array<std::uint32_t, 5> counts{};
};

struct ProgressReply {
    std::vector<TrackBest> tracks;
};

struct SettingsDoc {
    std::string settings;
    std::int64_t updated_at = 0;
    std::optional<std::string> flag;
};

struct SettingsStored {
    std::optional<std::string> flag;
};

struct DriverCard {
    std::int64_t place = 0;
    std::int64_t ranked_total = 0;
    std::int64_t score = 0;
    std::int64_t records = 0;
    bool operator==(const DriverCard&) const = default;
};

struct RecordsReply {
    std::vector<TrackRecord> records;
};

// The service's answer 202: the run waits in its line.
struct InLine {
    std::int64_t queued = 0;
    std::uint64_t ahead = 0;
    double wait_secs = 0;
};

// Any other 2xx answer to a run: the run was checked and recorded.
struct RunOutcome {
    std::uint64_t time = 0;
    std::optional<std::uint64_t> previous_best;
    bool personal_best = false;
    std::optional<std::uint64_t> place;
    std::uint64_t drivers = 0;
    bool kept = false;
    bool operator==(const RunOutcome&) const = default;
};

// The first line of a downloaded ghost.
struct GhostHeader {
    std::string driver;
    std::string flag;
    std::uint64_t time = 0;
    std::optional<game::wire::style::CarStyle> car_style;
};

using BodyView = std::span<const std::uint8_t>;

common::Result<Me> read_me(BodyView body);
common::Result<LinkStart> read_link_start(BodyView body);
common::Result<LinkPoll> read_link_poll(BodyView body);
common::Result<TicketReply> read_ticket_reply(BodyView body);
common::Result<ProgressReply> read_progress(BodyView body);
common::Result<SettingsDoc> read_settings_doc(BodyView body);
common::Result<SettingsStored> read_settings_stored(BodyView body);
// The card reply is an array of cards and nothing else.
common::Result<std::vector<DriverCard>> read_cards(BodyView body);
common::Result<RecordsReply> read_records(BodyView body);
common::Result<InLine> read_in_line(BodyView body);
common::Result<RunOutcome> read_run_outcome(BodyView body);
common::Result<GhostHeader> read_ghost_header(BodyView body);
common::Result<TrackTiers> read_track_tiers(BodyView body);
common::Result<TrackLikes> read_track_likes(BodyView body);
common::Result<RankedRating> read_ranked_rating(BodyView body);
common::Result<RunningMatch> read_running_match(BodyView body);
common::Result<RankedMe> read_ranked_me(BodyView body);
common::Result<TrackBuild> read_track_build(BodyView body);
common::Result<RatingsReply> read_ratings(BodyView body);
common::Result<VoteReply> read_vote_reply(BodyView body);
common::Result<TierVoteReply> read_tier_vote_reply(BodyView body);

// A downloaded ghost: the header line up to the first line feed, then the
// replay bytes (a view into `body`, possibly empty). Nothing when there is
// no line feed or the header does not read.
std::optional<std::pair<GhostHeader, BodyView>> split_ghost(BodyView body);

// The body of POST /api/game/settings: {"settings":"…","updated_at":n}.
std::string settings_body(std::string_view settings, std::int64_t updated_at);

// A text as a JSON string, quotes included; control characters without a
// short form as \u00xx.
std::string json_string(std::string_view text);

}  // namespace client::account
