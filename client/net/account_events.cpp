#include "client/net/account_events.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "client/account/saved_bests.hpp"
#include "client/content/campaign.hpp"
#include "client/content/track_store.hpp"
#include "client/hud/texts.hpp"
#include "client/net/settings_sync.hpp"
#include "client/net/votes.hpp"
#include "common/log.hpp"
#include "game/race/race_time.hpp"

namespace client::net {

namespace account_events_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";

}  // namespace account_events_detail

std::string time_text(std::uint64_t units) {
    return game::race::format_time(game::race::RaceTime{units});
}

void load_after_sign_in(client::account::Account& a) {
    a.load_card();
    a.load_progress();
    a.load_records();
    a.load_ratings();
    // A settings load replaces whatever one was still in flight.
    a.settings_load_call = client::https::send("GET", a.url("/api/game/settings"), a.token, "", {},
                                               client::account::CALL_TIMEOUT_SECS);
    a.ask_ranked();
}

void take_progress(client::content::Progress& progress, const client::account::event::Progress& e) {
    std::vector<client::content::ProgressRow> rows;
    rows.reserve(e.tracks.size());
    for (const client::account::TrackBest& t : e.tracks)
        rows.push_back({t.track, game::race::RaceTime{t.best},
                        static_cast<std::uint32_t>(
                            std::min<std::uint64_t>(t.finishes, std::numeric_limits<std::uint32_t>::max()))});
    progress = client::content::Progress::from_rows(rows);
    common::log::info(account_events_detail::LOG, "campaign progress from the account: {} tracks finished",
                      progress.tracks().size());
}

void take_board_replays(client::account::AccountRecords& records, const client::account::event::Board& e) {
    if (records.board_track != e.track) return;
    records.board_replays.clear();
    for (std::size_t i = 0; i < e.rows.size(); ++i)
        if (e.rows[i].replay)
            records.board_replays.push_back(
                {e.rows[i].driver, static_cast<std::uint32_t>(i + 1), e.rows[i].time});
}

void take_world_records(client::account::AccountRecords& records, const client::account::event::Records& e) {
    std::map<std::string, client::menu::WorldRecord, std::less<>> by_track;
    for (const client::account::TrackRecord& r : e.records)
        by_track.insert_or_assign(r.track, client::menu::WorldRecord{r.driver, game::race::RaceTime{r.time}});
    records.records = std::move(by_track);
    common::log::info(account_events_detail::LOG, "records for {} tracks", records.records.size());
}

void run_forgotten(client::account::Account& account, const client::account::event::RunForgotten& e) {
    common::log::info(account_events_detail::LOG,
                      "the run on track {} was answered long ago: progress loaded again", e.track);
    account.load_progress();
}

std::string_view ordinal_suffix(std::uint64_t place) {
    const std::uint64_t tens = place % 100;
    if (tens >= 11 && tens <= 13) return "th";
    switch (place % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

std::string place_text(const client::account::RunOutcome& outcome) {
    if (!outcome.place) return "not your best";
    return fmt::format("{}{} of {} on this track", *outcome.place, ordinal_suffix(*outcome.place),
                       outcome.drivers);
}

std::string track_title(std::string_view track) {
    for (const client::content::CampaignMap& m : client::content::campaign::maps())
        if (m.id == track) return m.name;
    return std::string(track);
}

namespace account_pump_detail {

using account_events_detail::LOG;
namespace ev = client::account::event;
using client::account::RunOutcome;
using Asks = std::vector<AccountAsk>;

constexpr double OUTCOME_NOTICE_S = 6.0;
constexpr double REFUSAL_NOTICE_S = 15.0;
constexpr double BUILD_NOTICE_S = 30.0;
constexpr double VOTE_FAILED_NOTICE_S = 10.0;
constexpr std::array<std::uint8_t, 4> RECORD_WHITE{255, 255, 255, 255};

SettingsRecords settings_records(AccountEventRecords& r) {
    return {r.saving, r.settings, r.account.account, r.room_link.room, r.link, r.menus.status_line};
}

// The player has just driven this very run on this track.
bool just_driven(const AccountFacts& facts, std::string_view track, const RunOutcome& outcome) {
    return facts.on_track(track) && facts.driven_finish == outcome.time;
}

// The session's room keeps its own board of this track.
bool room_board(const AccountFacts& facts, std::string_view track) {
    return facts.in_room && facts.on_track(track);
}

// The award banner's headline for the finish result as it stands.
std::optional<std::string> headline(const client::hud::HudRecords& hud) {
    if (!hud.finish) return std::nullopt;
    const client::hud::FinishResult& finish = *hud.finish;
    client::hud::Award award;
    award.medal = finish.medal;
    if (finish.world_place)
        award.world_rank = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*finish.world_place, std::numeric_limits<std::uint32_t>::max()));
    return client::hud::award_headline(award);
}

// Stores the world place in the finish result of this run; whether the place
// is news to it (an outcome without a finish result of its own always is).
bool place_in_finish(client::hud::HudRecords& hud, const AccountFacts& facts, std::string_view track,
                     const RunOutcome& outcome) {
    const bool result_of_run = hud.finish && facts.run_finish == outcome.time && facts.on_track(track);
    if (!result_of_run) return true;
    client::hud::FinishResult& finish = *hud.finish;
    const std::optional<std::string> before = headline(hud);
    const bool news = outcome.place && *outcome.place < 6 && finish.world_place != outcome.place;
    finish.world_place = outcome.place;
    const std::optional<std::string> after = headline(hud);
    // The banner's 10 s start again for a new headline.
    if (before != after || !hud.award_clock) hud.award_clock = facts.now;
    return news;
}

void announce_place(Asks& asks, const RunOutcome& outcome) {
    using client::audio::voice::Line;
    if (outcome.place == 1u)
        asks.push_back(ask::Announce{Line::WorldRecord});
    else if (outcome.place && *outcome.place >= 2 && *outcome.place <= 5)
        asks.push_back(ask::Announce{Line::TopFive});
}

void run_checked(AccountEventRecords& r, const AccountFacts& facts, const ev::RunRecorded& e, Asks& asks) {
    const RunOutcome& o = e.outcome;
    asks.push_back(ask::ScenarioChecked{e.track, o});
    const std::string places = place_text(o);
    common::log::info(LOG, "run on track {} checked and recorded: {} ({}){}", e.track, time_text(o.time),
                      places, o.kept ? ", replay kept" : "");
    const std::string screen =
        fmt::format("Time saved on {}: {}, {}{}", track_title(e.track), time_text(o.time), places,
                    o.kept ? ". Your replay is kept." : ".");
    if (facts.session) {
        if (facts.own_run_finished) {
            if (o.place == 1u)
                asks.push_back(
                    ask::Notice{"World record verified and saved", OUTCOME_NOTICE_S, RECORD_WHITE});
            else
                asks.push_back(ask::Notice{screen, OUTCOME_NOTICE_S, std::nullopt});
        }
        const bool news = place_in_finish(r.hud, facts, e.track, o);
        if (news && just_driven(facts, e.track, o)) announce_place(asks, o);
    }
    client::account::Account& account = r.account.account;
    account.load_card();
    if (!room_board(facts, e.track)) {
        account.load_board(e.track);
    } else if (o.place && *o.place < 6) {
        r.link->send_reliable({game::wire::messages::ClientMessage::RunRecorded{e.track}});
    }
    account.load_records();
    if (o.place == 1u && o.kept && facts.races_record && facts.on_track(e.track)) account.load_ghost(e.track);
}

void run_in_line(const AccountFacts& facts, const ev::RunInLine& e, Asks& asks) {
    common::log::info(LOG, "run on track {} is in the records service's line, {} ahead", e.track, e.ahead);
    if (facts.own_run_finished)
        asks.push_back(ask::Notice{
            fmt::format("Your time on {} is waiting to be verified. It will show on the board in a moment.",
                        track_title(e.track)),
            OUTCOME_NOTICE_S, std::nullopt});
}

void run_refused(AccountEventRecords& r, const AccountFacts& facts, const ev::RunNotRecorded& e, Asks& asks) {
    common::log::error(LOG, "the records service did not record the run on track {}: {}", e.track,
                       common::log::outside_text(e.why, 200));
    asks.push_back(ask::ScenarioRefused{e.track, e.why});
    std::string text = fmt::format(
        "Your time on {} couldn't be verified, so it wasn't saved. This usually means the game needs an "
        "update. Update and try again.",
        track_title(e.track));
    if (facts.own_run_finished) asks.push_back(ask::Notice{text, REFUSAL_NOTICE_S, std::nullopt});
    // No award is shown for a refused run.
    if (facts.on_track(e.track)) r.hud.finish.reset();
    r.menus.menu_notice = std::move(text);
    r.account.account.load_progress();
}

void signed_in(AccountEventRecords& r, const ev::SignedIn& e, Asks& asks) {
    asks.push_back(ask::ScenarioSignedIn{e.username});
    r.settings.player_name = e.username;
    r.menus.progress_known = false;
    r.account.saved_bests_offered = false;
    r.account.card.reset();
    r.account.ranked.reset();  // the account signed in before's standing and match
    r.menus.account_status = client::menu::neighbours::SignedIn{common::ShownText::cut(e.username)};
    load_after_sign_in(r.account.account);
}

void ticket_ready(AccountEventRecords& r, const AccountFacts& facts, Asks& asks) {
    if (!facts.awaits_ticket) return;
    r.room_link.net_ticket = r.account.account.ticket;
    asks.push_back(ask::Connect{});
}

// A join waiting for its ticket is given up.
void no_ticket(AccountEventRecords& r, const AccountFacts& facts, const ev::TicketFailed& e, Asks& asks) {
    if (!facts.awaits_ticket) return;
    ticket_failed(r.account.account, r.room_link, r.menus.menu_notice, e.why);
    asks.push_back(ask::JoinGivenUp{});
}

void ranked_state(AccountEventRecords& r, const AccountFacts& facts, ev::Ranked e, Asks& asks) {
    client::account::AccountRecords& records = r.account;
    const bool running = e.running.has_value();
    records.ranked = std::move(e);
    const bool idle = !facts.session || facts.backdrop;
    if (!facts.main_menu || !running || records.ranked_rejoined || !idle || !r.menus.progress_known) return;
    records.ranked_rejoined = true;
    common::log::info(LOG, "this account is in a ranked match: going straight back in");
    asks.push_back(ask::RejoinRanked{});
}

void progress(AccountEventRecords& r, const AccountFacts& facts, const ev::Progress& e) {
    r.menus.progress_known = true;
    take_progress(r.menus.progress, e);
    // The personal bests kept here are offered once per signed-in session.
    if (std::exchange(r.account.saved_bests_offered, true)) return;
    client::account::scan_saved_bests(r.account.saved_bests, r.account.account.settings_folder,
                                      r.menus.progress, facts.car);
}

void board(AccountEventRecords& r, const AccountFacts& facts, ev::Board& e, Asks& asks) {
    take_board_replays(r.account, e);
    // The session keeps the board of its own track for the HUD's top times.
    if (facts.on_track(e.track)) {
        r.hud.board.clear();
        for (const auto& row : e.rows) r.hud.board.push_back({row.driver, row.flag, row.time});
    }
    // The session takes it too: the world record at the line is judged
    // against the board it holds.
    if (facts.session) asks.push_back(ask::TakeBoard{std::move(e.track), std::move(e.rows)});
}

void watched_replay(AccountEventRecords& r, ev::WatchedGhost& e, Asks& asks) {
    const std::optional<std::size_t> index = std::exchange(r.account.pending_watch, std::nullopt);
    const auto& maps = client::content::campaign::maps();
    if (!index || *index >= maps.size() || maps[*index].id != e.track) return;
    auto replay = game::race::Replay::try_from_bytes(e.replay);
    if (!replay) {
        common::log::error(LOG, "the replay of track {} {}", e.track, replay.error().message);
        return;
    }
    common::log::info(LOG, "watching {} by {} on track {}", time_text(e.time),
                      common::log::outside_text(e.driver), e.track);
    asks.push_back(ask::Watch{*index, std::move(*replay), std::move(e.driver), e.time});
}

void no_record_ghost(const AccountFacts& facts, const ev::NoGhost& e, Asks& asks) {
    common::log::info(LOG, "no replay is kept on track {} yet", e.track);
    if (facts.session) asks.push_back(ask::NoRecordGhost{facts.on_track(e.track)});
}

void track_verdict(AccountEventRecords& r, const AccountFacts& facts, const ev::TrackChecked& e, Asks& asks) {
    // The answer is about the build of a campaign track driven right now.
    const bool driven = facts.on_track(e.track) && facts.driven_build == e.sha;
    r.account.track_verdicts.insert_or_assign(e.track, std::pair{e.sha, e.matches});
    if (!driven) {
        common::log::info(
            LOG,
            "the server's answer about track {} is about a build not being driven now: kept for "
            "that build",
            e.track);
        return;
    }
    // A later mismatch may download again.
    if (e.matches) {
        r.room_link.noted_tracks.erase(e.track);
        return;
    }
    // A source tree never replaces its own tracks; any other copy is fetched once.
    if (!client::content::track_store::in_source_tree() && r.room_link.noted_tracks.insert(e.track).second) {
        common::log::warn(LOG, "track {} here is not the build the server has: downloading the current one",
                          e.track);
        asks.push_back(ask::FetchAgain{*facts.campaign_index, e.track});
        return;
    }
    common::log::error(LOG, "the server holds another build of track {}: runs on it cannot be recorded",
                       e.track);
    std::string text =
        fmt::format("Your copy of {} doesn't match the official one, so times set on it won't count.",
                    track_title(e.track));
    asks.push_back(ask::ScenarioWarning{text});
    if (facts.main_menu) {
        r.menus.menu_notice = std::move(text);
        return;
    }
    asks.push_back(ask::Notice{std::move(text), BUILD_NOTICE_S, std::nullopt});
}

void ratings(AccountEventRecords& r, const AccountFacts& facts, const client::account::Ratings& ratings) {
    ratings_loaded(r.menus.votes, ratings);
    // Re-ranked now only where no track is being driven.
    if (facts.main_menu && !facts.driven_build)
        rank_cups(r.account, r.menus.votes, r.menus.menu);
    else
        r.account.cups_to_rank = true;
}

void vote_not_counted(AccountEventRecords& r, const AccountFacts& facts, const ev::VoteFailed& e,
                      Asks& asks) {
    std::string text = vote_failed(r.account.account, e.track, e.why);
    if (facts.main_menu) {
        r.menus.menu_notice = std::move(text);
        return;
    }
    asks.push_back(ask::Notice{std::move(text), VOTE_FAILED_NOTICE_S, std::nullopt});
}

void account_settings(AccountEventRecords& r, const AccountFacts& facts, const ev::SettingsLoaded& e,
                      Asks& asks) {
    switch (take_account_settings(r.settings, r.account.account, e.settings, e.updated_at)) {
        case AccountSettings::save_ours:
            save_settings(settings_records(r), facts.now);
            return;
        case AccountSettings::ours_sent:
        case AccountSettings::not_merged:
            return;
        case AccountSettings::taken:
            break;
    }
    r.saving.dirty = false;
    asks.push_back(ask::FollowSettings{e.settings});
}

}  // namespace account_pump_detail

std::vector<AccountAsk> on_account_event(AccountEventRecords r, const AccountFacts& facts,
                                         client::account::Event event) {
    using namespace account_pump_detail;
    Asks asks;
    std::visit(
        [&]<class E>(E& e) {
            if constexpr (std::is_same_v<E, ev::SignedIn>) {
                signed_in(r, e, asks);
            } else if constexpr (std::is_same_v<E, ev::Progress>) {
                progress(r, facts, e);
            } else if constexpr (std::is_same_v<E, ev::Card>) {
                r.account.card = e.card;
            } else if constexpr (std::is_same_v<E, ev::TicketReady>) {
                ticket_ready(r, facts, asks);
            } else if constexpr (std::is_same_v<E, ev::TicketFailed>) {
                no_ticket(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::Ranked>) {
                ranked_state(r, facts, std::move(e), asks);
            } else if constexpr (std::is_same_v<E, ev::SettingsLoaded>) {
                account_settings(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::SettingsSaved>) {
                settings_saved(r.menus.status_line);
            } else if constexpr (std::is_same_v<E, ev::SettingsNotSaved>) {
                settings_not_saved(r.menus.status_line, e.why);
            } else if constexpr (std::is_same_v<E, ev::Board>) {
                board(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::Records>) {
                take_world_records(r.account, e);
            } else if constexpr (std::is_same_v<E, ev::WatchedGhost>) {
                watched_replay(r, e, asks);
            } else if constexpr (std::is_same_v<E, ev::Ghost>) {
                if (facts.on_track(e.track)) asks.push_back(ask::RecordGhost{std::move(e)});
            } else if constexpr (std::is_same_v<E, ev::NoGhost>) {
                no_record_ghost(facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::Ratings>) {
                ratings(r, facts, e.ratings);
            } else if constexpr (std::is_same_v<E, ev::Voted>) {
                vote_counted(r.menus.votes, e);
            } else if constexpr (std::is_same_v<E, ev::VoteFailed>) {
                vote_not_counted(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::TierVoted>) {
                tier_vote_counted(r.menus.votes, e);
            } else if constexpr (std::is_same_v<E, ev::TrackChecked>) {
                track_verdict(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::RunRecorded>) {
                run_checked(r, facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::RunInLine>) {
                run_in_line(facts, e, asks);
            } else if constexpr (std::is_same_v<E, ev::RunForgotten>) {
                run_forgotten(r.account.account, e);
            } else if constexpr (std::is_same_v<E, ev::RunNotRecorded>) {
                run_refused(r, facts, e, asks);
            } else {
                static_assert(sizeof(E) == 0, "every account event has its handler");
            }
        },
        event);
    return asks;
}

void ticket_failed(client::account::Account& account, RoomLink& room_link, std::string& menu_notice,
                   std::string_view reason) {
    common::log::error(account_events_detail::LOG, "no sign-in ticket: {}",
                       common::log::outside_text(reason, 200));
    account.ticket_call.reset();
    account.ticket.clear();
    room_link.net_ticket.clear();
    menu_notice = std::string(reason);
}

}  // namespace client::net
