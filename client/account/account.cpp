#include "client/account/account.hpp"

#include <fmt/format.h>

#include "client/account/token_file.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "game/wire/board/board_json.hpp"

namespace client::account {
namespace account_detail {

constexpr std::string_view LOG = "velarkin_client::account";

std::string without_trailing_slashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

bool success(const https::Answer& a) {
    return a.status >= 200 && a.status <= 299;
}

BodyView view(const https::Answer& a) {
    return BodyView(a.body.data(), a.body.size());
}

// Takes the outcome of a single slot that has one.
std::optional<https::Outcome> take(std::optional<https::Call>& slot) {
    if (!slot) return std::nullopt;
    auto outcome = slot->poll();
    if (outcome) slot.reset();
    return outcome;
}

}  // namespace account_detail

using namespace account_detail;

Account::Account(std::string site, std::string records, std::optional<std::string> saved_token,
                 std::filesystem::path folder)
    : site_base(without_trailing_slashes(std::move(site))),
      records_base(records.empty() ? site_base : without_trailing_slashes(std::move(records))),
      token(std::move(saved_token)),
      settings_folder(std::move(folder)) {}

std::string Account::url(std::string_view path) const {
    return (path.starts_with("/api/game/") ? records_base : site_base) + std::string(path);
}

https::Call Account::get(std::string_view path) const {
    return https::send("GET", url(path), token, "", {}, CALL_TIMEOUT_SECS);
}

https::Call Account::post(std::string_view path, std::string content_type, https::Bytes body) const {
    return https::send("POST", url(path), token, std::move(content_type), std::move(body), CALL_TIMEOUT_SECS);
}

const std::string* Account::username() const {
    const auto* in = std::get_if<status::SignedIn>(&status);
    return in ? &in->username : nullptr;
}

void Account::check() {
    status = status::Checking{};
    me_call = get("/api/game/me");
}

void Account::load_progress() {
    progress_call = get("/api/game/progress");
}

void Account::load_records() {
    if (signed_in()) records_call = get("/api/game/records");
}

void Account::load_ratings() {
    if (signed_in()) ratings_call = get("/api/game/ratings");
}

void Account::ask_ranked() {
    if (signed_in() && !ranked_call) ranked_call = get("/api/game/ranked/me");
}

// Query values are encoded: a name such as "Ann Lee&x=1" must stay one value.
void Account::load_card() {
    if (const std::string* name = username()) card_call = get("/api/card?user=" + https::form_encode(*name));
}

void Account::load_board(std::string_view track) {
    if (signed_in())
        board_calls.emplace_back(std::string(track),
                                 get("/api/game/board?track=" + https::form_encode(track)));
}

void Account::load_ghost(std::string_view track) {
    ghost_calls.emplace_back(std::string(track), get("/api/game/ghost?track=" + https::form_encode(track)));
}

void Account::check_track(std::string_view track, std::string_view sha) {
    track_checks.emplace_back(
        std::string(track), std::string(sha),
        get("/api/game/track?track=" + https::form_encode(track) + "&sha=" + https::form_encode(sha)));
}

void Account::save_settings(std::string_view settings, std::int64_t updated_at) {
    if (!signed_in()) return;
    settings_save_call =
        post("/api/game/settings", "application/json", https::bytes_of(settings_body(settings, updated_at)));
}

void Account::ask_ticket(std::string_view server) {
    ticket.clear();
    // The token travels in the form body here, never as a bearer header.
    const std::string body =
        "token=" + https::form_encode(token.value_or("")) + "&server=" + https::form_encode(server);
    ticket_call = https::send("POST", url("/api/ticket"), std::nullopt, "application/x-www-form-urlencoded",
                              https::bytes_of(body), TICKET_TIMEOUT_SECS);
}

void Account::start_link() {
    if (link) return;
    link = link::Starting{post("/api/link/start", "application/x-www-form-urlencoded", {})};
    status = status::Linking{};
}

void Account::sign_out() {
    if (!runs.empty()) common::log::warn(LOG, "signing out drops {} runs not yet recorded", runs.size());
    runs.clear();
    token.reset();
    save_token(settings_folder, std::nullopt);
    status = status::SignedOut{};
    common::log::info(LOG, "signed out");
}

std::string Account::race_flag() const {
    const std::string* name = username();
    return name ? flags.of(*name) : std::string();
}

void Account::learn_race_flag(const std::optional<std::string>& flag) {
    const std::string* name = username();
    if (name && flag) flags.learn(*name, *flag);
}

std::vector<Event> Account::pump(double now) {
    std::vector<Event> events;
    if (auto o = take(me_call)) {
        take_me(std::move(*o));
        if (const auto* in = std::get_if<status::SignedIn>(&status))
            events.emplace_back(event::SignedIn{in->username});
    }
    step_link(events, now);
    if (std::holds_alternative<status::Failed>(status) && !me_call && token && now >= next_check) {
        next_check = now + CHECK_AGAIN_SECS;
        check();
    }
    if (auto o = take(progress_call)) take_progress(std::move(*o), events);
    if (auto o = take(settings_load_call)) take_settings_load(std::move(*o), events);
    if (auto o = take(settings_save_call)) take_settings_save(std::move(*o), events);
    if (auto o = take(ticket_call)) take_ticket(std::move(*o), events);

    if (auto o = take(ranked_call)) take_ranked(std::move(*o), events);
    if (auto o = take(ratings_call)) take_ratings(std::move(*o), events);
    for (std::size_t i = 0; i < vote_calls.size();) {
        auto o = std::get<2>(vote_calls[i]).poll();
        if (!o) {
            ++i;
            continue;
        }
        const std::string track = std::move(std::get<0>(vote_calls[i]));
        const std::optional<Vote> sent = std::get<1>(vote_calls[i]);
        vote_calls.erase(vote_calls.begin() + static_cast<std::ptrdiff_t>(i));
        take_vote(track, sent, std::move(*o), events);
    }
    for (std::size_t i = 0; i < tier_vote_calls.size();) {
        auto o = tier_vote_calls[i].call.poll();
        if (!o) {
            ++i;
            continue;
        }
        const std::string track = std::move(tier_vote_calls[i].track);
        tier_vote_calls.erase(tier_vote_calls.begin() + static_cast<std::ptrdiff_t>(i));
        take_tier_vote(track, std::move(*o), events);
    }

    if (auto o = take(card_call)) take_card(std::move(*o), events);
    if (auto o = take(records_call)) take_records(std::move(*o), events);

    if (watched_ghost) {
        if (auto o = watched_ghost->second.poll()) {
            const std::string track = std::exchange(watched_ghost, std::nullopt)->first;
            take_watched_ghost(track, std::move(*o), events);
        }
    }
    // Every list entry whose answer is in is handled this step, in list order.
    for (std::size_t i = 0; i < board_calls.size();) {
        auto o = board_calls[i].second.poll();
        if (!o) {
            ++i;
            continue;
        }
        const std::string track = std::move(board_calls[i].first);
        board_calls.erase(board_calls.begin() + static_cast<std::ptrdiff_t>(i));
        take_board(track, std::move(*o), events);
    }
    for (std::size_t i = 0; i < track_checks.size();) {
        auto o = std::get<2>(track_checks[i]).poll();
        if (!o) {
            ++i;
            continue;
        }
        std::string track = std::move(std::get<0>(track_checks[i]));
        std::string sha = std::move(std::get<1>(track_checks[i]));
        track_checks.erase(track_checks.begin() + static_cast<std::ptrdiff_t>(i));
        take_track_check(std::move(track), std::move(sha), std::move(*o), events);
    }
    for (std::size_t i = 0; i < ghost_calls.size();) {
        auto o = ghost_calls[i].second.poll();
        if (!o) {
            ++i;
            continue;
        }
        const std::string track = std::move(ghost_calls[i].first);
        ghost_calls.erase(ghost_calls.begin() + static_cast<std::ptrdiff_t>(i));
        take_ghost(track, std::move(*o), events);
    }

    pump_runs(events, now);
    return events;
}

void Account::take_me(https::Outcome outcome) {
    if (!outcome) {
        common::log::warn(LOG, "cannot reach the records service: {}", outcome.error());
        status = status::Failed{"cannot reach the Velarkin server"};
        return;
    }
    const https::Answer& a = *outcome;
    if (a.status == 401) {
        if (token) {
            common::log::warn(LOG, "the saved sign-in is no longer valid");
            token.reset();
            save_token(settings_folder, std::nullopt);
        }
        status = status::SignedOut{};
        return;
    }
    if (!success(a)) {
        status = status::Failed{a.error()};
        return;
    }
    auto me = read_me(view(a));
    if (!me) {
        status = status::Failed{"the server's answer did not parse: " + me.error().message};
        return;
    }
    common::log::info(LOG, "signed in as {}", common::log::outside_text(me->username));
    flags.keep(me->username);
    status = status::SignedIn{std::move(me->username)};
}

void Account::step_link(std::vector<Event>& events, double now) {
    if (!link) return;
    Link current = std::move(*link);
    link.reset();
    if (auto* starting = std::get_if<link::Starting>(&current)) {
        auto outcome = starting->call.poll();
        if (!outcome) {
            link = std::move(current);
            return;
        }
        if (!*outcome) {
            common::log::warn(LOG, "cannot start a sign-in: {}", outcome->error());
            status = status::Failed{"cannot reach the Velarkin website"};
            return;
        }
        const https::Answer& a = **outcome;
        if (!success(a)) {
            status = status::Failed{a.error()};
            return;
        }
        auto start = read_link_start(view(a));
        if (!start || start->code.empty()) {
            status = status::Failed{"the website did not answer with a sign-in code"};
            return;
        }
        const std::string page = url("/login?link=" + https::form_encode(start->code));
        open_browser(page);
        status = status::Linking{page};
        link =
            link::Waiting{std::nullopt, std::move(start->code), now + LINK_POLL_SECS, now + LINK_LIMIT_SECS};
        return;
    }
    auto& waiting = std::get<link::Waiting>(current);
    if (now > waiting.deadline) {
        status = status::Failed{"the sign-in timed out. Start it again."};
        return;
    }
    if (!waiting.poll_call) {
        if (now >= waiting.next_poll)
            waiting.poll_call =
                https::send("GET", url("/api/link/poll?code=" + https::form_encode(waiting.code)), token, "",
                            {}, CALL_TIMEOUT_SECS);
        link = std::move(current);
        return;
    }
    auto outcome = waiting.poll_call->poll();
    if (!outcome) {
        link = std::move(current);
        return;
    }
    waiting.poll_call.reset();
    std::optional<LinkPoll> done;
    if (*outcome && success(**outcome)) {
        if (auto poll = read_link_poll(view(**outcome)); poll && poll->ready && !poll->token.empty())
            done = std::move(*poll);
    }
    if (!done) {
        waiting.next_poll = now + LINK_POLL_SECS;
        link = std::move(current);
        return;
    }
    common::log::info(LOG, "signed in as {} through the browser", common::log::outside_text(done->username));
    save_token(settings_folder, done->token);
    token = std::move(done->token);
    flags.keep(done->username);
    status = status::SignedIn{done->username};
    events.emplace_back(event::SignedIn{std::move(done->username)});
}

void Account::take_progress(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::error(LOG, "the campaign progress did not load: {}", o.error());
    if (!success(*o))
        return common::log::error(LOG, "the server did not https::send the campaign progress: {}",
                                  o->error());
    auto read = read_progress(view(*o));
    if (!read)
        return common::log::error(LOG, "the campaign progress from the server does not parse: {}",
                                  read.error().message);
    events.emplace_back(event::Progress{std::move(read->tracks)});
}

void Account::take_settings_load(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::error(LOG, "the settings did not load: {}", o.error());
    if (!success(*o))
        return common::log::error(LOG, "the server did not https::send the settings: {}", o->error());
    auto read = read_settings_doc(view(*o));
    if (!read)
        return common::log::error(LOG, "the settings from the server do not parse: {}", read.error().message);
    learn_race_flag(read->flag);
    events.emplace_back(event::SettingsLoaded{std::move(read->settings), read->updated_at});
}

void Account::take_settings_save(https::Outcome o, std::vector<Event>& events) {
    if (!o) {
        common::log::warn(LOG, "the settings were not saved on the account: {}", o.error());
        events.emplace_back(event::SettingsNotSaved{
            fmt::format("the Velarkin website could not be reached ({})", o.error())});
        return;
    }
    if (!success(*o)) {
        const std::string why = o->error();
        common::log::error(LOG, "the settings were not saved on the account: {}", why);
        events.emplace_back(event::SettingsNotSaved{why});
        return;
    }
    common::log::info(LOG, "settings saved on the account");
    if (auto read = read_settings_stored(view(*o))) {
        learn_race_flag(read->flag);
    } else {
        common::log::error(LOG, "the answer to a settings save does not parse: {}", read.error().message);
    }
    events.emplace_back(event::SettingsSaved{});
}

void Account::take_ticket(https::Outcome o, std::vector<Event>& events) {
    if (!o) {
        common::log::warn(LOG, "cannot reach the website for a sign-in ticket: {}", o.error());
        events.emplace_back(event::TicketFailed{"Cannot reach the Velarkin website for a sign-in ticket"});
        return;
    }
    if (!success(*o)) {
        events.emplace_back(event::TicketFailed{"The website gave no sign-in ticket: " + o->error()});
        return;
    }
    auto read = read_ticket_reply(view(*o));
    if (!read) {
        events.emplace_back(
            event::TicketFailed{"The website's sign-in ticket did not parse: " + read.error().message});
    } else if (read->ticket.empty()) {
        events.emplace_back(
            event::TicketFailed{"Sign in again to join: the website does not know this sign-in"});
    } else {
        ticket = std::move(read->ticket);
        events.emplace_back(event::TicketReady{});
    }
}

void Account::take_ranked(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the ranked rating did not load: {}", o.error());
    if (!success(*o))
        return common::log::warn(LOG, "the server did not https::send the ranked rating: {}", o->error());
    auto read = read_ranked_me(view(*o));
    if (!read)
        return common::log::error(LOG, "the ranked rating from the server does not parse: {}",
                                  read.error().message);
    events.emplace_back(event::Ranked{std::move(read->rating), std::move(read->running)});
}

namespace account_detail {

// "None", "Some(Up)", "Some(Down)".
std::string vote_debug(const std::optional<Vote>& vote) {
    if (!vote) return "None";
    return *vote == Vote::Up ? "Some(Up)" : "Some(Down)";
}

// The index of a tier's name, easy 0 to extreme 4; none for any other text.
std::optional<std::size_t> tier_index(std::string_view name) {
    static constexpr std::array<std::string_view, 5> NAMES{"easy", "medium", "hard", "expert", "extreme"};
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return i;
    return std::nullopt;
}

}  // namespace account_detail

void Account::take_ratings(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the ratings did not load: {}", o.error());
    if (!success(*o)) return common::log::warn(LOG, "the ratings did not load: {}", o->error());
    auto read = read_ratings(view(*o));
    if (!read)
        return common::log::error(LOG, "the ratings from the server do not parse: {}", read.error().message);
    // A track listed twice keeps its later row.
    Ratings ratings;
    for (const TrackLikes& l : read->ratings) ratings.likes.insert_or_assign(l.track, Likes{l.up, l.down});
    if (read->mine) ratings.mine.emplace(read->mine->begin(), read->mine->end());
    for (const TrackTiers& t : read->tiers)
        ratings.tier_counts.insert_or_assign(t.track, TierVotes{t.counts});
    if (read->my_tiers) {
        for (const auto& [track, name] : *read->my_tiers)
            if (const auto tier = account_detail::tier_index(name))
                ratings.my_tiers.insert_or_assign(track, *tier);
    }
    events.emplace_back(event::Ratings{std::move(ratings)});
}

void Account::take_vote(const std::string& track, const std::optional<Vote>& sent, https::Outcome o,
                        std::vector<Event>& events) {
    if (!o) {
        common::log::warn(LOG, "the vote on track {} did not reach the server: {}", track, o.error());
        events.emplace_back(event::VoteFailed{
            track, fmt::format("the Velarkin server could not be reached ({})", o.error())});
        return;
    }
    if (!success(*o)) {
        common::log::error(LOG, "the vote on track {} was refused: {}", track,
                           common::log::outside_text(o->error(), 200));
        events.emplace_back(event::VoteFailed{track, o->error()});
        return;
    }
    auto read = read_vote_reply(view(*o));
    if (!read) {
        common::log::error(LOG, "the answer to a vote on track {} does not parse: {}", track,
                           read.error().message);
        events.emplace_back(event::VoteFailed{track, "the answer did not parse: " + read.error().message});
        return;
    }
    if (read->vote != sent)
        common::log::error(LOG, "the vote {} on track {} came back as {}", account_detail::vote_debug(sent),
                           track, account_detail::vote_debug(read->vote));
    events.emplace_back(event::Voted{track, read->up, read->down, read->vote});
}

void Account::take_tier_vote(const std::string& track, https::Outcome o, std::vector<Event>& events) {
    if (!o)
        return common::log::warn(LOG, "the difficulty vote on track {} did not reach the server: {}", track,
                                 o.error());
    if (!success(*o))
        return common::log::error(LOG, "the difficulty vote on track {} was refused: {}", track, o->error());
    auto read = read_tier_vote_reply(view(*o));
    if (!read)
        return common::log::error(LOG, "the answer to a difficulty vote on track {} does not parse: {}",
                                  track, read.error().message);
    std::optional<std::size_t> tier;
    if (read->tier) tier = account_detail::tier_index(*read->tier);
    events.emplace_back(event::TierVoted{track, tier, TierVotes{read->counts}});
}

void Account::take_watched_ghost(const std::string& track, https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "that replay of track {} did not load: {}", track, o.error());
    if (!success(*o))
        return common::log::warn(LOG, "that replay of track {} did not load: {}", track, o->error());
    auto split = split_ghost(view(*o));
    if (!split) return common::log::error(LOG, "the replay of track {} does not parse", track);
    flags.learn(split->first.driver, split->first.flag);
    events.emplace_back(event::WatchedGhost{track, std::move(split->first.driver),
                                            https::Bytes(split->second.begin(), split->second.end()),
                                            split->first.time});
}

void Account::take_board(const std::string& track, https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the board of track {} did not load: {}", track, o.error());
    if (!success(*o))
        return common::log::warn(LOG, "the board of track {} did not load: {}", track, o->error());
    auto rows = game::wire::board::board_reply_from_json(view(*o));
    if (!rows)
        return common::log::error(LOG, "the board of track {} does not parse: {}", track,
                                  rows.error().message);
    for (const BoardRow& row : *rows) flags.learn(row.driver, row.flag);
    events.emplace_back(event::Board{track, std::move(*rows)});
}

void Account::take_track_check(std::string track, std::string sha, https::Outcome o,
                               std::vector<Event>& events) {
    if (!o)
        return common::log::warn(LOG, "the server did not say whether it has track {}: {}", track, o.error());
    // Not held at all: certainly not this build.
    if (o->status == 404) {
        events.emplace_back(event::TrackChecked{std::move(track), std::move(sha), false});
        return;
    }
    if (!success(*o))
        return common::log::warn(LOG, "the server did not say whether it has track {}: {}", track,
                                 o->error());
    auto read = read_track_build(view(*o));
    if (!read)
        return common::log::error(LOG, "the server's answer about track {} does not parse: {}", track,
                                  read.error().message);
    events.emplace_back(event::TrackChecked{std::move(track), std::move(sha), read->matches});
}

void Account::take_ghost(const std::string& track, https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the record ghost of track {} did not load: {}", track, o.error());
    // No record run kept yet: an answer the game acts on, not a failure.
    if (o->status == 404) {
        events.emplace_back(event::NoGhost{track});
        return;
    }
    if (!success(*o))
        return common::log::error(LOG, "the record ghost of track {} did not load: {}", track, o->error());
    auto split = split_ghost(view(*o));
    if (!split) return common::log::error(LOG, "the record ghost of track {} does not parse", track);
    flags.learn(split->first.driver, split->first.flag);
    events.emplace_back(event::Ghost{track, std::move(split->first.driver), std::move(split->first.flag),
                                     https::Bytes(split->second.begin(), split->second.end()),
                                     std::move(split->first.car_style), split->first.time});
}

void Account::take_card(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the driver's place did not load: {}", o.error());
    if (!success(*o))
        return common::log::warn(LOG, "the website did not https::send the driver's place: {}", o->error());
    auto read = read_cards(view(*o));
    if (!read)
        return common::log::error(LOG, "the driver's place from the website does not parse: {}",
                                  read.error().message);
    if (!read->empty()) events.emplace_back(event::Card{read->front()});
}

void Account::take_records(https::Outcome o, std::vector<Event>& events) {
    if (!o) return common::log::warn(LOG, "the records did not load: {}", o.error());
    if (!success(*o)) return common::log::warn(LOG, "the records did not load: {}", o->error());
    auto read = read_records(view(*o));
    if (!read)
        return common::log::error(LOG, "the records from the server do not parse: {}", read.error().message);
    for (const TrackRecord& r : read->records) flags.learn(r.driver, r.flag);
    events.emplace_back(event::Records{std::move(read->records)});
}

}  // namespace client::account
