#pragma once
// The client's whole relation with the website and the records service: who
// is signed in, the sign-in token, the two base addresses, a slot for every
// kind of call in flight, the run submission queue and the drivers' flags.
//
//   Account a(site, records, load_token(folder), folder);
//   if (a.token) a.check();
//   for (const Event& e : a.pump(now)) ...       // once per update step
//
// Starters put a Call into their slot and return at once; the pump takes the
// outcomes that have arrived, changes the state, logs what went wrong and
// hands back the events of the step in the order they arose. Everything here
// lives on the main thread; only the calls run elsewhere.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "client/account/flags.hpp"
#include "client/account/replies.hpp"
#include "client/https/https.hpp"
#include "game/wire/likes/vote.hpp"
#include "game/wire/messages/board_row.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::account {

// Every call's limit, but the sign-in ticket's.
inline constexpr std::uint64_t CALL_TIMEOUT_SECS = 30;
inline constexpr std::uint64_t TICKET_TIMEOUT_SECS = 10;
// A failed check of the saved sign-in is tried again this often.
inline constexpr double CHECK_AGAIN_SECS = 15;
// Between a sign-in poll's outcome and the next poll, and the whole flow.
inline constexpr double LINK_POLL_SECS = 1;
inline constexpr double LINK_LIMIT_SECS = 1200;
// Saved bests go at least this far apart.
inline constexpr double SAVED_RUN_GAP_SECS = 30;

namespace status {
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct SignedOut {
    bool operator==(const SignedOut&) const = default;
};
struct Linking {
    std::string page;  // empty until the website gave the code
    bool operator==(const Linking&) const = default;
};
struct SignedIn {
    std::string username;
    bool operator==(const SignedIn&) const = default;
};
struct Failed {
    std::string why;
    bool operator==(const Failed&) const = default;
};
}  // namespace status

using Status =
    std::variant<status::Checking, status::SignedOut, status::Linking, status::SignedIn, status::Failed>;

using BoardRow = game::wire::messages::BoardRow;
using CarStyle = game::wire::style::CarStyle;
using Vote = game::wire::likes::Vote;

namespace event {
struct SignedIn {
    std::string username;
};
struct Progress {
    std::vector<TrackBest> tracks;
};
struct SettingsLoaded {
    std::string settings;
    std::int64_t updated_at = 0;
};
struct SettingsSaved {};
struct SettingsNotSaved {
    std::string why;
};
struct RunRecorded {
    std::string track;
    RunOutcome outcome;
};
struct RunInLine {
    std::string track;
    std::uint64_t ahead = 0;
};
struct RunForgotten {
    std::string track;
};
struct RunNotRecorded {
    std::string track;
    std::string why;
};
struct Board {
    std::string track;
    std::vector<BoardRow> rows;
};
struct Records {
    std::vector<TrackRecord> records;
};
struct WatchedGhost {
    std::string track;
    std::string driver;
    https::Bytes replay;
    std::uint64_t time = 0;
};
struct TrackChecked {
    std::string track;
    std::string sha;
    bool matches = false;
};
struct Ghost {
    std::string track;
    std::string driver;
    std::string flag;
    https::Bytes replay;
    std::optional<CarStyle> car_style;
    std::uint64_t time = 0;
};
struct NoGhost {
    std::string track;
};
struct Card {
    DriverCard card;
};
struct TicketReady {};
struct TicketFailed {
    std::string why;
};
struct Ranked {
    RankedRating rating;
    std::optional<RunningMatch> running;
};
struct Ratings {
    ::client::account::Ratings ratings;
};
struct Voted {
    std::string track;
    std::uint32_t up = 0;
    std::uint32_t down = 0;
    std::optional<Vote> vote;
};
struct VoteFailed {
    std::string track;
    std::string why;
};
struct TierVoted {
    std::string track;
    std::optional<std::size_t> tier;
    TierVotes counts{};
};
}  // namespace event

using Event = std::variant<event::SignedIn, event::Progress, event::SettingsLoaded, event::SettingsSaved,
                           event::SettingsNotSaved, event::RunRecorded, event::RunInLine, event::RunForgotten,
                           event::RunNotRecorded, event::Board, event::Records, event::WatchedGhost,
                           event::TrackChecked, event::Ghost, event::NoGhost, event::Card, event::TicketReady,
                           event::TicketFailed, event::Ranked, event::Ratings, event::Voted,
                           event::VoteFailed, event::TierVoted>;

// One queued run.
struct Submission {
    std::string track;
    https::Bytes replay;
    std::optional<std::uint64_t> time;  // RaceTime units, from the replay
    std::optional<std::int64_t> id;     // the run's number in the service's line
    std::optional<https::Call> call;
    double due = 0;
    std::uint32_t failures = 0;
    std::uint32_t busy = 0;
    bool saved = false;
};

namespace link {
struct Starting {
    https::Call call;
};
struct Waiting {
    std::optional<https::Call> poll_call;
    std::string code;
    double next_poll = 0;
    double deadline = 0;
};
}  // namespace link
using Link = std::variant<link::Starting, link::Waiting>;

struct PendingTierVote {
    https::Call call;
    std::string track;
};

struct Account {
    std::string site_base;
    std::string records_base;
    std::optional<std::string> token;
    Status status = status::SignedOut{};
    std::optional<https::Call> me_call;
    std::optional<Link> link;
    std::optional<https::Call> progress_call;
    std::optional<https::Call> settings_load_call;
    std::optional<https::Call> settings_save_call;
    std::optional<https::Call> card_call;
    std::vector<std::tuple<std::string, std::string, https::Call>> track_checks;
    std::vector<std::pair<std::string, https::Call>> board_calls;
    std::optional<https::Call> records_call;
    std::optional<std::pair<std::string, https::Call>> watched_ghost;
    std::vector<std::pair<std::string, https::Call>> ghost_calls;
    std::vector<Submission> runs;
    DriverFlags flags;
    std::optional<https::Call> ticket_call;
    std::optional<https::Call> ranked_call;
    std::optional<https::Call> ratings_call;
    std::vector<std::tuple<std::string, std::optional<Vote>, https::Call>> vote_calls;
    std::vector<PendingTierVote> tier_vote_calls;
    std::string ticket;
    double next_saved_run = 0;
    double next_check = 0;
    // Where account.json and the refused-runs file live.
    std::filesystem::path settings_folder;

    // Signed out, every slot empty; the caller starts `check` when a token
    // was given. Trailing "/" of the bases are removed; an empty records
    // base is the site's.
    Account() = default;
    Account(std::string site, std::string records, std::optional<std::string> saved_token,
            std::filesystem::path folder);

    // The full address of a path: "/api/game/…" on the records service,
    // everything else on the website.
    std::string url(std::string_view path) const;
    https::Call get(std::string_view path) const;
    https::Call post(std::string_view path, std::string content_type, https::Bytes body) const;

    bool signed_in() const { return std::holds_alternative<status::SignedIn>(status); }
    // The signed-in driver's name, or nothing.
    const std::string* username() const;

    void check();
    void load_progress();
    void load_records();
    void load_ratings();
    void ask_ranked();
    void load_card();
    void load_board(std::string_view track);
    void load_ghost(std::string_view track);
    void check_track(std::string_view track, std::string_view sha);
    void save_settings(std::string_view settings, std::int64_t updated_at);
    // Empties `ticket` and asks the website for a new one for the room
    // server at `server`.
    void ask_ticket(std::string_view server);
    void start_link();
    void sign_out();

    std::string race_flag() const;
    void learn_race_flag(const std::optional<std::string>& flag);

    void submit_run(std::string_view track, https::Bytes replay, double now);
    void submit_saved_best(std::string_view track, https::Bytes replay, double now);

    // Once per update step with the running time.
    std::vector<Event> pump(double now);
    // The run queue's step, last in the pump.
    void pump_runs(std::vector<Event>& events, double now);

private:
    void take_me(https::Outcome outcome);
    void step_link(std::vector<Event>& events, double now);
    void take_progress(https::Outcome outcome, std::vector<Event>& events);
    void take_settings_load(https::Outcome outcome, std::vector<Event>& events);
    void take_settings_save(https::Outcome outcome, std::vector<Event>& events);
    void take_ticket(https::Outcome outcome, std::vector<Event>& events);
    void take_ranked(https::Outcome outcome, std::vector<Event>& events);
    void take_ratings(https::Outcome outcome, std::vector<Event>& events);
    void take_vote(const std::string& track, const std::optional<Vote>& sent, https::Outcome outcome,
                   std::vector<Event>& events);
    void take_tier_vote(const std::string& track, https::Outcome outcome, std::vector<Event>& events);
    void take_watched_ghost(const std::string& track, https::Outcome outcome, std::vector<Event>& events);
    void take_board(const std::string& track, https::Outcome outcome, std::vector<Event>& events);
    void take_track_check(std::string track, std::string sha, https::Outcome outcome,
                          std::vector<Event>& events);
    void take_ghost(const std::string& track, https::Outcome outcome, std::vector<Event>& events);
    void take_card(https::Outcome outcome, std::vector<Event>& events);
    void take_records(https::Outcome outcome, std::vector<Event>& events);
    void queue_run(std::string_view track, https::Bytes replay, double now, bool saved);
    void take_run(std::size_t index, https::Outcome outcome, std::vector<Event>& events, double now);
};

}  // namespace client::account
