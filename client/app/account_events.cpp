// The account's events carried out in the game, one at a time in their
// order: net/account_events.hpp does what only the records below the
// session keep; what it asks of the session, the scenario, the announcer
// and the app's state is done here.
#include "client/app/account_events.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"
#include "client/input/menu/actions.hpp"
#include "client/net/account_events.hpp"
#include "client/net/settings_sync.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/ghost.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/session_view.hpp"
#include "common/log.hpp"
#include "game/race/race_time.hpp"

namespace client::app {

namespace account_events_detail {

constexpr std::string_view LOG = "velarkin_client::network_client";
namespace ask = client::net::ask;
using game::race::RaceTime;

// What the account's events read of the app's state and the session.
client::net::AccountFacts account_facts(GameState state, double now, const client::session::SessionView& s,
                                        const client::session::SessionRecords& records,
                                        const std::string& car) {
    client::net::AccountFacts facts;
    facts.now = now;
    facts.main_menu = state == GameState::MainMenu;
    facts.awaits_ticket = state == GameState::Handshaking && !s.exists();
    facts.car = car;
    if (!s.exists()) return facts;
    const client::session::TrackIdentity& identity = *s.identity;
    const client::session::Ghosts& ghosts = *s.ghosts;
    facts.session = true;
    facts.backdrop = s.backdrop;
    facts.in_room = s.room->net && !s.backdrop;
    if (const client::session::CampaignMap* map = identity.campaign_map(records.campaign)) {
        facts.track = map->id;
        facts.campaign_index = identity.campaign_index;
    }
    facts.own_run_finished = s.run && s.run->phase == game::race::Phase::Finished;
    if (s.run && s.run->finish_time) facts.run_finish = s.run->finish_time->units;
    const bool watching = s.backdrop || records.watch_replay || identity.watch_label;
    if (state == GameState::Playing && facts.own_run_finished && !watching)
        facts.driven_finish = facts.run_finish;
    const bool explicit_ghost =
        ghosts.race_against_medal != client::session::NO_MEDAL || records.solo.solo_ghost_place.has_value();
    facts.races_record = !s.backdrop && !explicit_ghost && ghosts.race_against == "record";
    if (!s.backdrop && s.track) facts.driven_build = client::content::sha_hex(s.track->file_hash);
    return facts;
}

// The join given up: a scenario ends, else the game is back in its main menu.
void join_given_up(Game& game) {
    if (client::app::end_scenario_on_connection_error(game.scenario, game.hooks, "no sign-in ticket")) return;
    game.state = GameState::MainMenu;
}

void connect(Game& game) {
    auto server = game.room_link.server_addr(game.config.server, game.config.official);
    if (!server) {
        client::net::ticket_failed(game.account_records.account, game.room_link, game.menus.menu_notice,
                                   server.error().message);
        return join_given_up(game);
    }
    game.open_connection(*server);
}

// The record ghost the records service sent, as the session keeps it.
client::session::PendingGhost pending_ghost(client::account::event::Ghost& e) {
    return {client::session::KeptDriver{std::move(e.driver), std::move(e.flag), std::move(e.car_style)},
            std::move(e.replay), RaceTime{e.time}};
}

// An event's notice on the track, for its seconds.
void show_notice(client::session::Notices& notices, ask::Notice& a, double now) {
    notices.show(std::move(a.text), now, a.seconds, a.color);
}

void fetch_again(Game& game, const ask::FetchAgain& a, kelvane_impl::engine::PluginContext& context) {
    game.leave(context.scenes);
    const client::session::CampaignMap& entry = game.session_records.campaign.get().at(a.index);
    if (game.scenario) game.scenario->facts.downloaded_again.push_back(entry.folder);
    client::session::start_track_fetch(game.arrival, game.account_records.account, a.track,
                                       fmt::format("data/maps/{}/map.glb", entry.folder));
    game.session_records.solo.solo_after_fetch = a.index;
    game.state = GameState::Loading;
    common::log::info(LOG, "track {}: fetching the build the records service holds", a.track);
}

// What an account event asks of the game, carried out.
void carry_out(Game& game, client::net::AccountAsk& asked, kelvane_impl::engine::PluginContext& context) {
    std::visit(
        [&]<class A>(A& a) {
            if constexpr (std::is_same_v<A, ask::Notice>) {
                if (game.session) show_notice(game.session->notices, a, game.now);
            } else if constexpr (std::is_same_v<A, ask::Announce>) {
                // Queued after what is being said: the reply comes as the finish lines start.
                // It never reaches the next run: a run's start hushes whatever still waits,
                // and a reply once it has begun places no run just driven, so none is asked.
                if (const auto* link = game.sound.voice_link()) link->then(a.line);
                if (game.scenario)
                    game.scenario->facts.voice.places.emplace_back(a.line, static_cast<float>(game.now));
            } else if constexpr (std::is_same_v<A, ask::ScenarioChecked>) {
                if (game.scenario)
                    game.scenario->facts.checked.emplace_back(client::scenario::campaign_folder(a.track),
                                                              a.outcome);
            } else if constexpr (std::is_same_v<A, ask::ScenarioRefused>) {
                if (game.scenario)
                    game.scenario->facts.refused.emplace_back(client::scenario::campaign_folder(a.track),
                                                              a.why);
            } else if constexpr (std::is_same_v<A, ask::ScenarioSignedIn>) {
                if (game.scenario) game.scenario->facts.signed_in_as = a.username;
            } else if constexpr (std::is_same_v<A, ask::ScenarioWarning>) {
                if (game.scenario) game.scenario->facts.warnings.push_back(a.text);
            } else if constexpr (std::is_same_v<A, ask::Connect>) {
                connect(game);
            } else if constexpr (std::is_same_v<A, ask::JoinGivenUp>) {
                join_given_up(game);
            } else if constexpr (std::is_same_v<A, ask::RejoinRanked>) {
                game.leave(context.scenes);
                game.menus.menu.screen = client::menu::Screen::Root;
                game.room_link.mode = game::race::modes::Mode::Ranked;
                game.start_connect();
            } else if constexpr (std::is_same_v<A, ask::Watch>) {
                game.leave(context.scenes);
                game.session_records.watch_replay = std::move(a.replay);
                // Labelled before the start, which keeps the label while the track
                // downloads and hands it to the session that watches it.
                game.session_records.watch_label = std::pair{std::move(a.driver), RaceTime{a.time}};
                game.start_solo(context, a.index);
            } else if constexpr (std::is_same_v<A, ask::RecordGhost>) {
                client::session::take_record_ghost(
                    *game.session, game.session_records, pending_ghost(a.ghost),
                    {game.tuning.car_params, game.settings.show_ghost},
                    {game.settings.player_name, game.account_records.account.token.has_value()}, game.now,
                    flow_hooks(game.sound, game.scenario, game.now));
            } else if constexpr (std::is_same_v<A, ask::TakeBoard>) {
                if (!game.session) return;
                if (game.scenario)
                    game.scenario->facts.voice.board_served({game.session->room.created_at, a.track}, a.rows);
                game.session->board.take(game.session->identity.board_track, a.track, std::move(a.rows));
            } else if constexpr (std::is_same_v<A, ask::NoRecordGhost>) {
                if (game.session)
                    client::session::no_record_ghost(*game.session, game.session_records, a.on_track,
                                                     game.now);
            } else if constexpr (std::is_same_v<A, ask::FetchAgain>) {
                fetch_again(game, a, context);
            } else if constexpr (std::is_same_v<A, ask::FollowSettings>) {
                for (const client::settings::Pref pref : client::settings::Pref::all())
                    game.apply_pref(pref, context);
                client::net::settings_taken(
                    {game.saving, game.settings, game.account_records.account, game.room_link.room,
                     session_link(client::session::room_of(game.session)), game.menus.status_line},
                    a.document, game.now);
            } else {
                static_assert(sizeof(A) == 0, "every ask of an account event is carried out");
            }
        },
        asked);
}

}  // namespace account_events_detail

void handle_account_event(Game& game, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context) {
    using namespace account_events_detail;
    const client::net::AccountFacts facts = account_facts(
        game.state, game.now, client::session::view_of(game.session), game.session_records, game.config.car);
    client::net::AccountEventRecords records{game.account_records,
                                             game.room_link,
                                             game.menus,
                                             game.hud_records,
                                             game.settings,
                                             game.saving,
                                             session_link(client::session::room_of(game.session))};
    for (client::net::AccountAsk& asked : client::net::on_account_event(records, facts, std::move(event)))
        carry_out(game, asked, context);
}

}  // namespace client::app

namespace client::app {

void Game::pump_account(PluginContext& context) {
    for (client::account::Event& event : account_records.pump(now))
        client::app::handle_account_event(*this, std::move(event), context);
    // A look the events changed (the account's settings) shows on the car
    // in this same step.
    session::repaint_local_car(session_records, settings, account_records.account);
    // The menus show the sign-in as it stands after the step (a link being
    // followed, a check under way, signed in or out).
    menus.account_status = client::input::menu::menu_account(account_records.account.status);
}

}  // namespace client::app
