#pragma once
// What the input code hands on to other folders: whether the session
// offers a next track or knows the room's standings. What the input's side
// of the menus and the keys of play read of the session comes as a
// `session::SessionView`. (The room link's chat and round trip are the
// session's room side's own hooks.)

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

// Whether the session offers a next track, as the HUD's hint names it: a
// finished run on a campaign track whose cup goes on, driven alone. The
// session's track is its entry of `campaign` (the session records'), whose
// cup the catalogue finds by id.
bool offers_next_track(const client::session::SessionView& session,
                       const std::vector<client::session::CampaignMap>& campaign);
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
bool pad_escape_pauses(const client::session::ThisRun* this_run, const client::hud::HudRecords& hud,
                       double now);

}  // namespace client::input
