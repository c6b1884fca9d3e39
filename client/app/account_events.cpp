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

// A join given up: a scenario ended, else the app state back at the main menu.
using JoinGivingUp = common::steps::Records<ScenarioSlot, GameHooks, GameState>;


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
void join_given_up(const JoinGivingUp& r) {
    if (client::app::end_scenario_on_connection_error(r.get<ScenarioSlot>(), r.get<GameHooks>(),
                                                      "no sign-in ticket"))
        return;
    r.get<GameState>() = GameState::MainMenu;
}

}  // namespace account_events_detail

void open_room(const Connecting& r) {
    using namespace account_events_detail;
    client::net::RoomLink& room_link = r.get<client::net::RoomLink>();
    const ClientConfig& config = r.get<ClientConfig>();
    auto server = room_link.server_addr(config.server, config.official);
    if (!server) {
        client::net::ticket_failed(r.get<client::account::AccountRecords>().account, room_link,
                                   r.get<client::menu::MenuRecords>().menu_notice, server.error().message);
        return join_given_up(r);
    }
    open_connection(r, *server);
}

namespace account_events_detail {

// The record ghost the records service sent, as the session keeps it.
client::session::PendingGhost pending_ghost(client::account::event::Ghost& e) {
    return {client::session::KeptDriver{std::move(e.driver), std::move(e.flag), std::move(e.car_style)},
            std::move(e.replay), RaceTime{e.time}};
}

// An event's notice on the track, for its seconds.
void show_notice(client::session::Notices& notices, ask::Notice& a, double now) {
    notices.show(std::move(a.text), now, a.seconds, a.color);
}

}  // namespace account_events_detail

void fetch_again(const FetchingAgain& r, const client::net::ask::FetchAgain& a) {
    using namespace account_events_detail;
    client::session::SessionRecords& session_records = r.get<client::session::SessionRecords>();
    const client::session::CampaignMap& entry = session_records.campaign.get().at(a.index);
    if (ScenarioSlot& scenario = r.get<ScenarioSlot>())
        scenario->facts.downloaded_again.push_back(entry.folder);
    client::session::start_track_fetch(r.get<client::session::TrackArrival>(),
                                       r.get<client::account::AccountRecords>().account, a.track,
                                       fmt::format("data/maps/{}/map.glb", entry.folder));
    session_records.solo.solo_after_fetch = a.index;
    r.get<GameState>() = GameState::Loading;
    common::log::info(LOG, "track {}: fetching the build the records service holds", a.track);
}

void carry_out_account_ask(const AccountAsks& r, Now now, client::net::AccountAsk& wanted) {
    using namespace account_events_detail;
    SessionSlot& session = r.get<SessionSlot>();
    ScenarioSlot& scenario = r.get<ScenarioSlot>();
    client::session::SessionRecords& session_records = r.get<client::session::SessionRecords>();
    client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    client::account::AccountRecords& account_records = r.get<client::account::AccountRecords>();
    client::audio::GameAudio& sound = r.get<client::audio::GameAudio>();
    Asked& asked = r.get<Asked>();
    std::visit(
        [&]<class A>(A& a) {
            if constexpr (std::is_same_v<A, ask::Notice>) {
                if (session) show_notice(session->notices, a, now.s);
            } else if constexpr (std::is_same_v<A, ask::Announce>) {
                // Queued after what is being said: the reply comes as the finish lines start.
                // It never reaches the next run: a run's start hushes whatever still waits,
                // and a reply once it has begun places no run just driven, so none is asked.
                if (const auto* link = sound.voice_link()) link->then(a.line);
                if (scenario) scenario->facts.voice.places.emplace_back(a.line, static_cast<float>(now.s));
            } else if constexpr (std::is_same_v<A, ask::ScenarioChecked>) {
                if (scenario)
                    scenario->facts.checked.emplace_back(client::scenario::campaign_folder(a.track),
                                                         a.outcome);
            } else if constexpr (std::is_same_v<A, ask::ScenarioRefused>) {
                if (scenario)
                    scenario->facts.refused.emplace_back(client::scenario::campaign_folder(a.track), a.why);
            } else if constexpr (std::is_same_v<A, ask::ScenarioSignedIn>) {
                if (scenario) scenario->facts.signed_in_as = a.username;
            } else if constexpr (std::is_same_v<A, ask::ScenarioWarning>) {
                if (scenario) scenario->facts.warnings.push_back(a.text);
            } else if constexpr (std::is_same_v<A, ask::Connect>) {
                asked.ask(asks::OpenRoom{});
            } else if constexpr (std::is_same_v<A, ask::JoinGivenUp>) {
                join_given_up(r);
            } else if constexpr (std::is_same_v<A, ask::RejoinRanked>) {
                asked.ask(asks::Leave{});
                asked.ask(asks::MenuRoot{});
                r.get<client::net::RoomLink>().mode = game::race::modes::Mode::Ranked;
                asked.ask(asks::Connect{});
            } else if constexpr (std::is_same_v<A, ask::Watch>) {
                const std::size_t index = a.index;
                asked.ask(asks::Leave{});
                asked.ask(std::move(a));
                asked.ask(asks::Solo{index});
            } else if constexpr (std::is_same_v<A, ask::RecordGhost>) {
                client::session::take_record_ghost(
                    *session, session_records, pending_ghost(a.ghost),
                    {r.get<client::settings::tune_panel::TuningRecords>().car_params, settings.show_ghost},
                    {settings.player_name, account_records.account.token.has_value()}, now.s,
                    flow_hooks(sound, scenario, now.s));
            } else if constexpr (std::is_same_v<A, ask::TakeBoard>) {
                if (!session) return;
                if (scenario) scenario->facts.voice.board_served({session->room.created_at, a.track}, a.rows);
                session->board.take(session->identity.board_track, a.track, std::move(a.rows));
            } else if constexpr (std::is_same_v<A, ask::NoRecordGhost>) {
                if (session) client::session::no_record_ghost(*session, session_records, a.on_track, now.s);
            } else if constexpr (std::is_same_v<A, ask::FetchAgain>) {
                asked.ask(asks::Leave{});
                asked.ask(std::move(a));
            } else if constexpr (std::is_same_v<A, ask::FollowSettings>) {
                for (const client::settings::Pref pref : client::settings::Pref::all())
                    asked.ask(pref);
                asked.ask(asks::SettingsTaken{std::move(a.document)});
            } else {
                static_assert(sizeof(A) == 0, "every ask of an account event is carried out");
            }
        },
        wanted);
}

void handle_account_event(const AccountEventHandling& r, Now now, client::account::Event event) {
    using namespace account_events_detail;
    SessionSlot& session = r.get<SessionSlot>();
    const client::net::AccountFacts facts =
        account_facts(r.get<GameState>(), now.s, client::session::view_of(session),
                      r.get<client::session::SessionRecords>(), r.get<ClientConfig>().car);
    client::net::AccountEventRecords records{r.get<client::account::AccountRecords>(),
                                             r.get<client::net::RoomLink>(),
                                             r.get<client::menu::MenuRecords>(),
                                             r.get<client::hud::HudRecords>(),
                                             r.get<client::settings::GameSettings>(),
                                             r.get<client::settings::SettingsSaving>(),
                                             session_link(client::session::room_of(session))};
    Asked& asked = r.get<Asked>();
    for (client::net::AccountAsk& wanted : client::net::on_account_event(records, facts, std::move(event)))
        asked.ask(std::move(wanted));
}

void pump_account(client::account::AccountRecords& account_records, Asked& asked, Now now) {
    for (client::account::Event& event : account_records.pump(now.s)) asked.ask(std::move(event));
    asked.ask(asks::AccountSettled{});
}

void account_settled(const AccountSettling& r) {
    client::account::AccountRecords& account_records = r.get<client::account::AccountRecords>();
    // A look the events changed (the account's settings) shows on the car
    // in this same step.
    session::repaint_local_car(r.get<client::session::SessionRecords>(),
                               r.get<client::settings::GameSettings>(), account_records.account);
    // The menus show the sign-in as it stands after the step (a link being
    // followed, a check under way, signed in or out).
    r.get<client::menu::MenuRecords>().account_status =
        client::input::menu::menu_account(account_records.account.status);
}

void take_account_settings(const SettingsTaking& r, std::string_view document, Now now) {
    client::account::AccountRecords& account_records = r.get<client::account::AccountRecords>();
    client::net::settings_taken(
        {r.get<client::settings::SettingsSaving>(), r.get<client::settings::GameSettings>(), account_records.account,
         r.get<client::net::RoomLink>().room, session_link(client::session::room_of(r.get<SessionSlot>())),
         r.get<client::menu::MenuRecords>().status_line},
        document, now.s);
}

void Game::pump_account(PluginContext& context) {
    client::app::pump_account(account_records, asked, Now{now});
    carry_out(context);
}

}  // namespace client::app
