#pragma once
// The account's answers in the game, one event at a time in its order: the
// sign-in loads the card, progress, records, ratings, settings and the ranked
// standing; a ticket opens the room link; a ranked match under way is
// rejoined once; checked, queued, forgotten and refused runs become notices,
// the world place of the finish, the announcer's line and reloads.
//
//   for (account::Event& event : game.account_records.pump(now))
//       for (AccountAsk& ask : net::on_account_event(records, facts, std::move(event)))
//           ... the game carries out `ask`
//
// What the events leave in the records below the session (the account's,
// the room link's, the menus', the HUD's and the settings) is done here;
// what they ask of the session, the scenario, the announcer and the app's
// state comes back as `AccountAsk`s, in the order they must be done.
// Everything here runs on the main thread and never waits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/account/account.hpp"
#include "client/account/account_records.hpp"
#include "common/own_text.hpp"
#include "client/audio/voice/line.hpp"
#include "client/hud/hud_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/network_client.hpp"
#include "client/net/room_link.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/saving.hpp"
#include "game/race/replay/replay.hpp"

namespace client::net {

// The records an account event reads and changes.
struct AccountEventRecords {
    client::account::AccountRecords& account;
    RoomLink& room_link;
    client::menu::MenuRecords& menus;
    client::hud::HudRecords& hud;
    client::settings::GameSettings& settings;
    client::settings::SettingsSaving& saving;
    NetworkClient* link;  // the session's room link; none without one
};

// What an account event reads of the game above the room link, gathered
// afresh before each event (an event before it may have left the track).
struct AccountFacts {
    double now = 0.0;            // s, the client's running time
    bool main_menu = false;      // the game is in its main menu
    bool awaits_ticket = false;  // a join waits for its sign-in ticket, no session yet
    bool session = false;        // a session is open, the backdrop's too
    bool backdrop = false;       // the session is the menu's backdrop
    bool in_room = false;        // the session has a room link and is no backdrop
    // The campaign key of the session's track and its entry in the session
    // records' campaign; none off the campaign.
    std::optional<std::string> track;
    std::optional<std::size_t> campaign_index;
    bool own_run_finished = false;  // the session has the player's run, finished
    // The finish time of the session's run, in race units.
    std::optional<std::uint64_t> run_finish;
    // The same, only for a run the player has just driven in play (not a
    // backdrop, not a replay watched).
    std::optional<std::uint64_t> driven_finish;
    // The player races whatever the record is (no medal or board place chosen).
    bool races_record = false;
    // The SHA-256 in hexadecimal of the track file driven (no backdrop);
    // none while no track is driven.
    std::optional<std::string> driven_build;
    std::string car;  // the car the saved bests are found for

    bool on_track(std::string_view key) const { return track && *track == key; }
};

// What an account event asks of the game above the room link.
namespace ask {
// The session's timed notice, for `seconds` from now; none without a session.
struct Notice {
    common::OwnText text;
    double seconds = 0.0;
    std::optional<std::array<std::uint8_t, 4>> color;
};
// The announcer's line for the world place of the run just driven.
struct Announce {
    client::audio::voice::Line line;
};
// What a running scenario keeps of the account's answers.
struct ScenarioChecked {
    std::string track;
    client::account::RunOutcome outcome;
};
struct ScenarioRefused {
    std::string track;
    std::string why;
};
struct ScenarioSignedIn {
    std::string username;
};
struct ScenarioWarning {
    std::string text;
};
// The sign-in ticket is here: open the room link to the chosen server.
struct Connect {};
// The join is given up for want of a ticket (its notice is set): a
// scenario ends, else the game is back in its main menu.
struct JoinGivenUp {};
// Leave what is shown and go straight back into the ranked match.
struct RejoinRanked {};
// Leave what is shown and watch `replay` of campaign track `index`.
struct Watch {
    std::size_t index = 0;
    game::race::Replay replay;
    std::string driver;
    std::uint64_t time = 0;  // race units
};
// The record run of the session's track, to race or to drive the backdrop.
struct RecordGhost {
    client::account::event::Ghost ghost;
};
// A board of the website's for the session, which keeps it when it is its
// own track's.
struct TakeBoard {
    std::string track;
    std::vector<client::account::BoardRow> rows;
};
// The records service keeps no run of a track; `on_track`: the session's.
struct NoRecordGhost {
    bool on_track = false;
};
// Leave the track and fetch the build of campaign track `track`, entry
// `index` of the session records' campaign, that the records service holds,
// to drive it solo when it lands.
struct FetchAgain {
    std::size_t index = 0;
    std::string track;
};
// The account's settings were taken: the game follows every preference,
// then `settings_taken` shares and answers them.
struct FollowSettings {
    std::string document;
};
}  // namespace ask

using AccountAsk = std::variant<ask::Notice, ask::Announce, ask::ScenarioChecked, ask::ScenarioRefused,
                                ask::ScenarioSignedIn, ask::ScenarioWarning, ask::Connect, ask::JoinGivenUp,
                                ask::RejoinRanked, ask::Watch, ask::RecordGhost, ask::TakeBoard,
                                ask::NoRecordGhost, ask::FetchAgain, ask::FollowSettings>;

// One event, run to its end in the records; what it asks of the game
// above, in order.
std::vector<AccountAsk> on_account_event(AccountEventRecords records, const AccountFacts& facts,
                                         client::account::Event event);

// Gives up a join for want of a sign-in ticket: the ticket forgotten and
// the menu's notice says why. The caller then carries out `ask::JoinGivenUp`.
void ticket_failed(client::account::Account& account, RoomLink& room_link, common::OwnText& menu_notice,
                   std::string_view reason);

// The signed-in account's card, progress, records, ratings, settings and
// ranked standing asked for.
void load_after_sign_in(client::account::Account& account);
// The account's campaign progress replaces `progress`.
void take_progress(client::content::Progress& progress, const client::account::event::Progress& e);
// The board's runs that keep a replay, when it is the board the menu shows.
void take_board_replays(client::account::AccountRecords& records, const client::account::event::Board& e);
void take_world_records(client::account::AccountRecords& records, const client::account::event::Records& e);
// A run answered long ago: the progress is loaded again.
void run_forgotten(client::account::Account& account, const client::account::event::RunForgotten& e);

// A time in race units as the game writes times.
std::string time_text(std::uint64_t units);

// "st", "nd", "rd" or "th" for a place: 11, 12 and 13 take "th".
common::OwnText ordinal_suffix(std::uint64_t place);
// "3rd of 17 on this track", or "not your best" without a place.
common::OwnText place_text(const client::account::RunOutcome& outcome);
// The campaign track's name for its key; any other key as it stands.
common::ShownText track_title(std::string_view track);

}  // namespace client::net
