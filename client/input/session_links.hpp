#pragma once
// What the input code hands on to other folders: whether the session
// offers a next track or knows the room's standings; and what of the session
// the input's side of the menus and the keys of play read, as a view of its
// records. (The room link's chat and round trip are the session's room
// side's own hooks.)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/hud/hud_records.hpp"
#include "client/menu/menu.hpp"
#include "client/session/session.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/action.hpp"

namespace client::input {

// The keys a menu understands: the menu's own.
using MenuKey = ::client::menu::MenuKey;

// What the menus' input side and the keys of play read of the session: its
// records, read-only, each none without a session. Made afresh where it is
// read: it points into the session, so it lives no longer than the session
// does unchanged.
struct PlaySeen {
    const client::session::RoomSide* room = nullptr;
    const client::session::TrackIdentity* identity = nullptr;
    const client::session::TrackDrawing* drawing = nullptr;
    const ::game::race::RunState* run = nullptr;  // none before the run starts
    bool backdrop = false;                        // the session is the one behind the menu
    bool has_track = false;                       // the track played is known

    // There is a session.
    bool exists() const { return room != nullptr; }
};

// The records of `session` (none), as the input's side reads them; the
// same records of a view of the session that a gathering holds.
PlaySeen play_seen(const std::optional<client::session::Session>& session);
PlaySeen play_seen(const client::session::SessionView& session);

// Whether the session offers a next track, as the HUD's hint names it: a
// finished run on a campaign track whose cup goes on, driven alone. The
// session's track is its entry of `campaign` (the session records'), whose
// cup the catalogue finds by id.
bool offers_next_track(const PlaySeen& session, const std::vector<client::session::CampaignMap>& campaign);
// Whether the room's standings are known, for the leaderboard: the ones
// the scoreboard shows.
bool has_room_standings(const client::hud::HudRecords& hud);

// Whether the room's leaderboard takes the pads' up and down: it is held
// (`held_before`, the last step) or the room shows its results.
// `room` is the session's room side, none without a session.
bool leaderboard_pickable(const client::session::RoomSide* room, const client::hud::HudRecords& hud,
                          bool held_before);
// Escape on the pad is the pause once the finish of the player's run `own`
// (none without a session) has had time to show at `now`, so the button
// that crossed the line does not also leave it.
bool pad_escape_pauses(const client::session::OwnRun* own, const client::hud::HudRecords& hud, double now);

}  // namespace client::input
