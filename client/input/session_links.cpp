#include "client/input/session_links.hpp"

#include <limits>

#include "client/content/cups.hpp"
#include "client/input/menu/finish_keys.hpp"

namespace client::input {

bool offers_next_track(const std::optional<client::session::Session>& session) {
    if (!session) return false;
    const client::session::Session& s = *session;
    // A room picks its own tracks; the menu's backdrop has no link of its own.
    if (s.room.net && !s.backdrop.on) return false;
    if (!s.campaign_index || *s.campaign_index > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!s.run || s.run->phase != ::game::race::Phase::Finished) return false;
    return client::content::campaign::next_in_cup(static_cast<std::uint32_t>(*s.campaign_index)).has_value();
}

bool has_room_standings(const client::hud::HudRecords& hud) {
    return hud.standings.has_value();
}

bool leaderboard_pickable(const client::session::RoomSide* room, const client::hud::HudRecords& hud,
                          bool held_before) {
    if (!room || !room->net || !has_room_standings(hud)) return false;
    const bool results =
        room->room_state && room->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    return held_before || results;
}

bool pad_escape_pauses(const std::optional<client::session::Session>& session,
                       const client::hud::HudRecords& hud, double now) {
    if (!session || !hud.finish || !session->finished_at) return false;
    return now - *session->finished_at >= menu::finish_keys::SETTLE_S;
}

}  // namespace client::input
