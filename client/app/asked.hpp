#pragma once
// What the game's dispatchers ask of the work that reaches across its
// components. A menu key, a window event, an account's event or a room's
// message reads what it reads and writes here what it wants done (a track
// left, a campaign track driven solo, a room joined, a preference followed,
// the process ended); the carrying out is a table of narrow rows, one per
// kind of ask, each taking only that work's records (carry_out.hpp), run
// right after every entry point that can ask and after every row of the
// update step that can.
//
//   asked.ask(asks::Leave{});
//   asked.ask(asks::Solo{index});   // carried out in this order: left, then started
//
// An ask raised while another is carried out goes before those that
// waited behind it, so that a flow asking in its middle keeps its order.
#include <array>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/account/account.hpp"
#include "client/menu/menu.hpp"
#include "client/net/account_events.hpp"
#include "client/settings/action.hpp"
#include "client/session/room_join.hpp"
#include "client/settings/pref.hpp"
#include "common/own_text.hpp"
#include "game/wire/messages/server_message.hpp"

namespace client::app {

namespace asks {

// ---- keys and the menu's answers ----
// Besides these kinds, a menu's answer (`client::menu::MenuAction`) is
// carried out by `app::menu_action` and a changed preference
// (`client::settings::Pref`) followed by `app::apply_pref`.

struct MenuKey {  // a main-menu key (`app::menu_key`)
    client::menu::MenuKey key;
};
struct FinishKey {  // a key to the finish menu (`app::finish_menu_key`)
    client::menu::MenuKey key;
};
struct AfterKey {  // a key of play nothing else took (`app::after_key`)
    std::vector<client::settings::Action> actions;
    bool pressed = false;
};
struct TunePanel {};   // the tuning panel's key
struct DebugShot {};   // the game scene's own frame into the debug folder
struct Screenshot {};  // the player's shot of the next frame
struct SignOut {};     // signed out of the account, the menus' progress forgotten

// ---- a track left and entered ----

struct Leave {};     // the track and its session left for the menu (`app::leave`)
struct MenuRoot {};  // the menu back at its root screen (a leave opens the track's cup)
struct MenuNotice {  // the menu's notice set (a leave keeps the one there)
    common::OwnText text;
};
struct ToMainMenu {};  // the app state back at the main menu
// The campaign track `campaign_index` driven solo (`app::start_solo`), or
// the next track of a finished one's cup (the track left first).
struct Solo {
    std::size_t campaign_index = 0;
};
struct NextTrack {
    std::uint32_t campaign_index = 0;
};
struct Begin {};     // play begins on the loaded track, unless a scenario learns its racing line first
struct Resume {};    // back to the paused run (`app::resume`)
struct Backdrop {};  // the menu's backdrop opened (`app::start_backdrop`)
// The track download looked at once more in the step, after what the
// reread asked (`app::download_landed`).
struct DownloadPoll {};

// ---- rooms and connections ----
// Besides these kinds, a room server's message
// (`game::wire::messages::ServerMessage`) goes to `app::handle_message`.

struct Connect {};   // the room link's server asked for (`app::start_connect`)
struct OpenRoom {};  // the room's connection opened once the account's ticket came
struct RoomTrack {   // the room's track entered (`app::enter_room_track`)
    std::string path;
    std::array<std::uint8_t, 32> drive_hash{};
    bool seconds_given = false;
};
// The room moved on to its next track, the old one left: a new session
// around the carried link enters it.
struct NextRoomTrack {
    client::session::RoomCarry carry;
    game::wire::messages::ServerMessage::TrackChange change;
};
struct FollowRoom {};  // the session follows the room's race as the standings shown stand
// A connection given up: a scenario ends on `cause`, else the menu shows `notice`.
struct GivenUp {
    std::string cause;
    std::optional<common::OwnText> notice;
};
struct TrackRefused {  // a track refused: a scenario told so, which may end it
    std::string text;
};
struct Exit {  // the process ended with `status`
    int status = 0;
};

// ---- the account ----
// Besides these kinds, an account's event (`client::account::Event`) is
// handled by `app::handle_account_event`, what it asks of the game
// (`client::net::AccountAsk`) carried out by `app::carry_out_account_ask`,
// a run to watch (`client::net::ask::Watch`) labelled once the track it
// was asked over was left, and a campaign track fetched again
// (`client::net::ask::FetchAgain`) by `app::fetch_again`.

// The account's events of the step all carried out: the car's look and
// the menus' sign-in as they left them.
struct AccountSettled {};
struct SettingsTaken {  // the account's settings shared and answered, once every preference was followed
    std::string document;
};

}  // namespace asks

// The asks waiting to be carried out, in their order.
class Asked {
public:
    using Ask = std::variant<
        // keys and the menu's answers
        client::menu::MenuAction, asks::MenuKey, asks::FinishKey, asks::AfterKey, asks::TunePanel, asks::DebugShot,
        asks::Screenshot, client::settings::Pref, asks::SignOut,
        // a track left and entered
        asks::Leave, asks::MenuRoot, asks::MenuNotice, asks::ToMainMenu, asks::Solo, asks::NextTrack, asks::Begin,
        asks::Resume, asks::Backdrop, asks::DownloadPoll,
        // rooms and connections
        game::wire::messages::ServerMessage, asks::Connect, asks::OpenRoom, asks::RoomTrack, asks::NextRoomTrack,
        asks::FollowRoom, asks::GivenUp, asks::TrackRefused, asks::Exit,
        // the account
        client::account::Event, client::net::AccountAsk, client::net::ask::Watch, client::net::ask::FetchAgain,
        asks::AccountSettled, asks::SettingsTaken>;

    // Goes before the asks that waited behind the one being carried out.
    void ask(Ask wanted) {
        queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(insert_at_), std::move(wanted));
        ++insert_at_;
    }

    // The next ask to carry out: the last one's own asks first. The queue
    // keeps its room, so that a step asking as the last did allocates nothing.
    std::optional<Ask> take() {
        if (next_ == queue_.size()) {
            queue_.clear();
            next_ = insert_at_ = 0;
            return std::nullopt;
        }
        Ask taken = std::move(queue_[next_]);
        insert_at_ = ++next_;
        return taken;
    }

    bool empty() const { return next_ == queue_.size(); }

private:
    std::vector<Ask> queue_;
    std::size_t next_ = 0;       // the first ask not yet taken
    std::size_t insert_at_ = 0;  // where the next ask goes: after those the one being carried out asked
};

}  // namespace client::app
