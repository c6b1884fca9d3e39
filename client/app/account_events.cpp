// The account's events carried out in the game, one at a time in their
// order: what only the account's records keep is the room link's
// (net/account_events.hpp, net/votes.hpp, net/settings_sync.hpp,
// account/saved_bests.hpp); what reaches across the game (the session, the
// menu, the room link, a scenario's facts) is done here.
#include "client/app/account_events.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client/account/saved_bests.hpp"
#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/app/ghosts_in_game.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"
#include "client/content/track_store.hpp"
#include "client/hud/texts.hpp"
#include "client/input/menu/actions.hpp"
#include "client/net/account_events.hpp"
#include "client/net/settings_sync.hpp"
#include "client/net/votes.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/ghost.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "game/race/race_time.hpp"
#include "game/race/replay/replay.hpp"

namespace client::app {

namespace account_events_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";
namespace ev = client::account::event;
using client::account::RunOutcome;
using game::race::RaceTime;

constexpr double OUTCOME_NOTICE_S = 6.0;
constexpr double REFUSAL_NOTICE_S = 15.0;
constexpr std::array<std::uint8_t, 4> RECORD_WHITE{255, 255, 255, 255};

// The campaign key of the track the session plays; none off the campaign.
std::optional<std::string> session_track(const client::session::Session& s) {
    const auto& maps = client::content::campaign::maps();
    if (!s.campaign_index || *s.campaign_index >= maps.size()) return std::nullopt;
    return maps[*s.campaign_index].id;
}

bool on_track(const Game& game, std::string_view track) {
    if (!game.session) return false;
    const auto key = session_track(*game.session);
    return key && *key == track;
}

// A session is open, it has the player's run, and that run has finished.
bool own_run_finished(const Game& game) {
    return game.session && game.session->run && game.session->run->phase == game::race::Phase::Finished;
}

// The player has just driven this very run on this track.
bool just_driven(const Game& game, std::string_view track, const RunOutcome& outcome) {
    if (game.state != GameState::Playing || !own_run_finished(game) || !on_track(game, track)) return false;
    const client::session::Session& s = *game.session;
    if (s.backdrop || game.session_records.watch_replay || s.watch_label) return false;
    return s.run->finish_time && s.run->finish_time->units == outcome.time;
}

// The session's room keeps its own board of this track.
bool room_board(const Game& game, std::string_view track) {
    return game.session && game.session->net && !game.session->backdrop && on_track(game, track);
}

// The player races whatever the record is on this track.
bool racing_the_record(const Game& game, std::string_view track) {
    if (!game.session || game.session->backdrop || !on_track(game, track)) return false;
    const client::session::Session& s = *game.session;
    const bool explicit_ghost = s.race_against_medal != client::session::NO_MEDAL ||
                                game.session_records.solo.solo_ghost_place.has_value();
    return !explicit_ghost && s.race_against == "record";
}

void set_notice(Game& game, std::string text, double seconds,
                std::optional<std::array<std::uint8_t, 4>> color = std::nullopt) {
    client::session::Session& s = *game.session;
    s.notice = std::move(text);
    s.notice_until = game.now + seconds;
    s.notice_color = color;
}

// The award banner's headline for the finish result as it stands.
std::optional<std::string> headline(const Game& game) {
    if (!game.hud_records.finish) return std::nullopt;
    const client::hud::FinishResult& finish = *game.hud_records.finish;
    client::hud::Award award;
    award.medal = finish.medal;
    if (finish.world_place)
        award.world_rank = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*finish.world_place, std::numeric_limits<std::uint32_t>::max()));
    return client::hud::award_headline(award);
}

// Stores the world place in the finish result of this run; whether the place
// is news to it (an outcome without a finish result of its own always is).
bool place_in_finish(Game& game, std::string_view track, const RunOutcome& outcome) {
    const bool result_of_run = game.hud_records.finish && game.session && game.session->run &&
                               game.session->run->finish_time &&
                               game.session->run->finish_time->units == outcome.time && on_track(game, track);
    if (!result_of_run) return true;
    client::hud::FinishResult& finish = *game.hud_records.finish;
    const std::optional<std::string> before = headline(game);
    const bool news = outcome.place && *outcome.place < 6 && finish.world_place != outcome.place;
    finish.world_place = outcome.place;
    const std::optional<std::string> after = headline(game);
    // The banner's 10 s start again for a new headline.
    if (before != after || !game.hud_records.award_clock) game.hud_records.award_clock = game.now;
    return news;
}

void announce_place(Game& game, const RunOutcome& outcome) {
    using client::audio::voice::Line;
    std::optional<Line> line;
    if (outcome.place == 1u)
        line = Line::WorldRecord;
    else if (outcome.place && *outcome.place >= 2 && *outcome.place <= 5)
        line = Line::TopFive;
    if (!line) return;
    // Queued after what is being said: the reply comes as the finish lines start.
    if (const auto* link = client::app::voice_link(game)) link->then(*line);
    if (game.scenario) game.scenario->facts.voice.places.emplace_back(*line, static_cast<float>(game.now));
}

void run_checked(Game& game, const ev::RunRecorded& e) {
    const RunOutcome& o = e.outcome;
    if (game.scenario)
        game.scenario->facts.checked.emplace_back(client::scenario::campaign_folder(e.track), o);
    const std::string places = client::net::place_text(o);
    common::log::info(LOG, "run on track {} checked and recorded: {} ({}){}", e.track,
                      client::net::time_text(o.time), places, o.kept ? ", replay kept" : "");
    const std::string screen =
        fmt::format("Time saved on {}: {}, {}{}", client::net::track_title(e.track),
                    client::net::time_text(o.time), places, o.kept ? ". Your replay is kept." : ".");
    if (game.session) {
        if (own_run_finished(game)) {
            if (o.place == 1u)
                set_notice(game, "World record verified and saved", OUTCOME_NOTICE_S, RECORD_WHITE);
            else
                set_notice(game, screen, OUTCOME_NOTICE_S);
        }
        const bool news = place_in_finish(game, e.track, o);
        if (news && just_driven(game, e.track, o)) announce_place(game, o);
    }
    game.account_records.account.load_card();
    if (!room_board(game, e.track)) {
        game.account_records.account.load_board(e.track);
    } else if (o.place && *o.place < 6) {
        game.session->net->send_reliable({game::wire::messages::ClientMessage::RunRecorded{e.track}});
    }
    game.account_records.account.load_records();
    if (o.place == 1u && o.kept && racing_the_record(game, e.track))
        game.account_records.account.load_ghost(e.track);
}

void run_in_line(Game& game, const ev::RunInLine& e) {
    common::log::info(LOG, "run on track {} is in the records service's line, {} ahead", e.track, e.ahead);
    if (own_run_finished(game))
        set_notice(
            game,
            fmt::format("Your time on {} is waiting to be verified. It will show on the board in a moment.",
                        client::net::track_title(e.track)),
            OUTCOME_NOTICE_S);
}

void run_refused(Game& game, const ev::RunNotRecorded& e) {
    common::log::error(LOG, "the records service did not record the run on track {}: {}", e.track,
                       common::log::outside_text(e.why, 200));
    if (game.scenario)
        game.scenario->facts.refused.emplace_back(client::scenario::campaign_folder(e.track), e.why);
    std::string text = fmt::format(
        "Your time on {} couldn't be verified, so it wasn't saved. This usually means the game needs an "
        "update. Update and try again.",
        client::net::track_title(e.track));
    if (own_run_finished(game)) set_notice(game, text, REFUSAL_NOTICE_S);
    // No award is shown for a refused run.
    if (on_track(game, e.track)) game.hud_records.finish.reset();
    game.menus.menu_notice = std::move(text);
    game.account_records.account.load_progress();
}

void signed_in(Game& game, const ev::SignedIn& e) {
    if (game.scenario) game.scenario->facts.signed_in_as = e.username;
    game.settings.player_name = e.username;
    game.menus.progress_known = false;
    game.account_records.saved_bests_offered = false;
    game.account_records.card.reset();
    game.menus.account_status = client::menu::seam::SignedIn{e.username};
    client::net::load_after_sign_in(game.account_records.account);
}

void ticket_ready(Game& game) {
    if (game.state != GameState::Handshaking || game.session) return;
    game.room_link.net_ticket = game.account_records.account.ticket;
    auto server = game.server_addr();
    if (!server) return ticket_failed(game, server.error().message);
    game.open_connection(*server);
}

void ranked_state(Game& game, ev::Ranked e, kelvane_impl::engine::PluginContext& context) {
    client::account::AccountRecords& records = game.account_records;
    const bool running = e.running.has_value();
    records.ranked = std::move(e);
    const bool idle = !game.session || game.session->backdrop;
    if (game.state != GameState::MainMenu || !running || records.ranked_rejoined || !idle ||
        !game.menus.progress_known)
        return;
    records.ranked_rejoined = true;
    common::log::info(LOG, "this account is in a ranked match: going straight back in");
    game.leave(context.scenes);
    game.menus.menu.screen = client::menu::Screen::Root;
    game.room_link.mode = game::race::modes::Mode::Ranked;
    game.start_connect();
}

void progress(Game& game, const ev::Progress& e) {
    game.menus.progress_known = true;
    client::net::take_progress(game.menus.progress, e);
    // The personal bests kept here are offered once per signed-in session.
    if (std::exchange(game.account_records.saved_bests_offered, true)) return;
    client::account::scan_saved_bests(game.account_records.saved_bests,
                                      game.account_records.account.settings_folder, game.menus.progress,
                                      game.config.car);
}

constexpr double NO_GHOST_NOTICE_S = 8.0;

void board(Game& game, ev::Board& e) {
    client::net::take_board_replays(game.account_records, e);
    // The session keeps the board of its own track for the HUD's top times.
    if (!on_track(game, e.track)) return;
    game.hud_records.board.clear();
    for (const auto& row : e.rows) game.hud_records.board.push_back({row.driver, row.flag, row.time});
}

void watched_replay(Game& game, ev::WatchedGhost& e, kelvane_impl::engine::PluginContext& context) {
    const std::optional<std::size_t> index = std::exchange(game.account_records.pending_watch, std::nullopt);
    const auto& maps = client::content::campaign::maps();
    if (!index || *index >= maps.size() || maps[*index].id != e.track) return;
    auto replay = game::race::Replay::try_from_bytes(e.replay);
    if (!replay) {
        common::log::error(LOG, "the replay of track {} {}", e.track, replay.error().message);
        return;
    }
    common::log::info(LOG, "watching {} by {} on track {}", client::net::time_text(e.time),
                      common::log::outside_text(e.driver), e.track);
    game.leave(context.scenes);
    game.session_records.watch_replay = std::move(*replay);
    // Labelled before the start, which keeps the label while the track
    // downloads and hands it to the session that watches it.
    game.session_records.watch_label = std::pair{e.driver, RaceTime{e.time}};
    game.start_solo(context, *index);
}

void record_ghost(Game& game, ev::Ghost& e) {
    if (!on_track(game, e.track)) return;
    game.session_records.pending_ghost = client::session::PendingGhost{
        client::session::KeptDriver{std::move(e.driver), std::move(e.flag), std::move(e.car_style)},
        std::move(e.replay), RaceTime{e.time}};
    if (game.session->backdrop)
        client::session::drive_backdrop_record(*game.session, game.session_records.pending_ghost,
                                               game.session_records.campaign);
    else
        client::app::drive_record_ghost(game);
}

void no_record_ghost(Game& game, const ev::NoGhost& e) {
    common::log::info(LOG, "no replay is kept on track {} yet", e.track);
    if (!game.session) return;
    client::session::Session& s = *game.session;
    if (s.backdrop && on_track(game, e.track)) s.backdrop_unrecorded = true;
    if (s.backdrop) {
        // The author's recording drives the backdrop instead.
        if (s.backdrop_unrecorded && s.track && !s.backdrop_run && !s.backdrop_inputs)
            client::session::backdrop_without_record(s, game.session_records.campaign);
        return;
    }
    if (s.track && !s.ghost && s.race_against == "record" && on_track(game, e.track))
        set_notice(game, "No ghost to race on this track yet. Nobody has set a time here.",
                   NO_GHOST_NOTICE_S);
}

constexpr double BUILD_NOTICE_S = 30.0;

// The answer is about the build of a campaign track driven right now.
bool about_build_driven(const Game& game, const ev::TrackChecked& e) {
    if (!game.session || game.session->backdrop || !game.session->track) return false;
    return on_track(game, e.track) && client::content::sha_hex(game.session->track->file_hash) == e.sha;
}

void track_verdict(Game& game, const ev::TrackChecked& e, kelvane_impl::engine::PluginContext& context) {
    const bool driven = about_build_driven(game, e);
    game.account_records.track_verdicts.insert_or_assign(e.track, std::pair{e.sha, e.matches});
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
        game.room_link.noted_tracks.erase(e.track);
        return;
    }
    // A source tree never replaces its own tracks; any other copy is fetched once.
    const std::size_t index = *game.session->campaign_index;
    if (!client::content::track_store::in_source_tree() &&
        game.room_link.noted_tracks.insert(e.track).second) {
        common::log::warn(LOG, "track {} here is not the build the server has: downloading the current one",
                          e.track);
        game.leave(context.scenes);
        const auto& entry = client::content::campaign::maps()[index];
        if (game.scenario) game.scenario->facts.downloaded_again.push_back(entry.folder);
        game.start_track_fetch(e.track, fmt::format("data/maps/{}/map.glb", entry.folder));
        game.session_records.solo.solo_after_fetch = index;
        game.state = GameState::Loading;
        common::log::info(LOG, "track {}: fetching the build the records service holds", e.track);
        return;
    }
    common::log::error(LOG, "the server holds another build of track {}: runs on it cannot be recorded",
                       e.track);
    std::string text =
        fmt::format("Your copy of {} doesn't match the official one, so times set on it won't count.",
                    client::net::track_title(e.track));
    if (game.scenario) game.scenario->facts.warnings.push_back(text);
    if (game.state == GameState::MainMenu) {
        game.menus.menu_notice = std::move(text);
        return;
    }
    set_notice(game, std::move(text), BUILD_NOTICE_S);
}

constexpr double VOTE_FAILED_NOTICE_S = 10.0;

void ratings(Game& game, const client::account::Ratings& ratings) {
    client::net::ratings_loaded(game.menus.votes, ratings);
    // Re-ranked now only where no track is being driven.
    const bool idle = !game.session || !game.session->track || game.session->backdrop;
    if (game.state == GameState::MainMenu && idle)
        client::net::rank_cups(game.account_records, game.menus.votes, game.menus.menu);
    else
        game.account_records.cups_to_rank = true;
}

void vote_failed(Game& game, const ev::VoteFailed& e) {
    std::string text = client::net::vote_failed(game.account_records.account, e.track, e.why);
    if (game.state == GameState::MainMenu) {
        game.menus.menu_notice = std::move(text);
        return;
    }
    if (!game.session) return;
    game.session->notice = std::move(text);
    game.session->notice_until = game.now + VOTE_FAILED_NOTICE_S;
    game.session->notice_color.reset();
}

constexpr std::string_view SETTINGS_LOG = "velarkin_client::settings";

void account_settings(Game& game, const ev::SettingsLoaded& e, kelvane_impl::engine::PluginContext& context) {
    using client::net::AccountSettings;
    switch (client::net::take_account_settings(game.settings, game.account_records.account, e.settings,
                                               e.updated_at)) {
        case AccountSettings::save_ours:
            game.save_settings();
            return;
        case AccountSettings::ours_sent:
        case AccountSettings::not_merged:
            return;
        case AccountSettings::taken:
            break;
    }
    game.saving.dirty = false;
    for (const client::settings::Pref pref : client::settings::Pref::all()) game.apply_pref(pref, context);
    share_car_style(game);
    common::log::info(SETTINGS_LOG, "settings from the account applied");
    if (!client::net::account_has_look(e.settings, game.settings)) {
        common::log::info(SETTINGS_LOG,
                          "the account's settings carry no car look, or an old one: sending it");
        game.save_settings();
    }
}

}  // namespace account_events_detail

void handle_account_event(Game& game, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context) {
    using namespace account_events_detail;
    std::visit(
        [&]<class E>(E& e) {
            if constexpr (std::is_same_v<E, ev::SignedIn>) {
                signed_in(game, e);
            } else if constexpr (std::is_same_v<E, ev::Progress>) {
                progress(game, e);
            } else if constexpr (std::is_same_v<E, ev::Card>) {
                game.account_records.card = e.card;
            } else if constexpr (std::is_same_v<E, ev::TicketReady>) {
                ticket_ready(game);
            } else if constexpr (std::is_same_v<E, ev::TicketFailed>) {
                if (game.state == GameState::Handshaking && !game.session) ticket_failed(game, e.why);
            } else if constexpr (std::is_same_v<E, ev::Ranked>) {
                ranked_state(game, std::move(e), context);
            } else if constexpr (std::is_same_v<E, ev::SettingsLoaded>) {
                account_settings(game, e, context);
            } else if constexpr (std::is_same_v<E, ev::SettingsSaved>) {
                client::net::settings_saved(game.menus.status_line);
            } else if constexpr (std::is_same_v<E, ev::SettingsNotSaved>) {
                client::net::settings_not_saved(game.menus.status_line, e.why);
            } else if constexpr (std::is_same_v<E, ev::Board>) {
                board(game, e);
            } else if constexpr (std::is_same_v<E, ev::Records>) {
                client::net::take_world_records(game.account_records, e);
            } else if constexpr (std::is_same_v<E, ev::WatchedGhost>) {
                watched_replay(game, e, context);
            } else if constexpr (std::is_same_v<E, ev::Ghost>) {
                record_ghost(game, e);
            } else if constexpr (std::is_same_v<E, ev::NoGhost>) {
                no_record_ghost(game, e);
            } else if constexpr (std::is_same_v<E, ev::Ratings>) {
                ratings(game, e.ratings);
            } else if constexpr (std::is_same_v<E, ev::Voted>) {
                client::net::vote_counted(game.menus.votes, e);
            } else if constexpr (std::is_same_v<E, ev::VoteFailed>) {
                vote_failed(game, e);
            } else if constexpr (std::is_same_v<E, ev::TierVoted>) {
                client::net::tier_vote_counted(game.menus.votes, e);
            } else if constexpr (std::is_same_v<E, ev::TrackChecked>) {
                track_verdict(game, e, context);
            } else if constexpr (std::is_same_v<E, ev::RunRecorded>) {
                run_checked(game, e);
            } else if constexpr (std::is_same_v<E, ev::RunInLine>) {
                run_in_line(game, e);
            } else if constexpr (std::is_same_v<E, ev::RunForgotten>) {
                client::net::run_forgotten(game.account_records.account, e);
            } else if constexpr (std::is_same_v<E, ev::RunNotRecorded>) {
                run_refused(game, e);
            } else {
                static_assert(sizeof(E) == 0, "every account event has its handler");
            }
        },
        event);
}

void ticket_failed(Game& game, std::string_view reason) {
    common::log::error(account_events_detail::LOG, "no sign-in ticket: {}",
                       common::log::outside_text(reason, 200));
    game.account_records.account.ticket_call.reset();
    game.account_records.account.ticket.clear();
    game.room_link.net_ticket.clear();
    game.menus.menu_notice = std::string(reason);
    if (client::app::end_scenario_on_connection_error(game, "no sign-in ticket")) return;
    game.state = GameState::MainMenu;
}

}  // namespace client::app

namespace client::app {

void Game::pump_account(PluginContext& context) {
    client::account::take_saved_bests(account_records.saved_bests, account_records.account, now);
    for (client::account::Event& event : account_records.account.pump(now))
        client::app::handle_account_event(*this, std::move(event), context);
    // A look the events changed (the account's settings) shows on the car
    // in this same step.
    repaint_local_car();
    // The menus show the sign-in as it stands after the step (a link being
    // followed, a check under way, signed in or out).
    menus.account_status = client::input::menu::menu_account(account_records.account.status);
}

}  // namespace client::app
