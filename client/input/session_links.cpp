#include "client/input/session_links.hpp"

#include "client/content/cups.hpp"
#include "client/input/menu/finish_keys.hpp"

namespace client::input {

bool offers_next_track(const client::session::SessionView& s,
                       const std::vector<client::session::CampaignMap>& campaign) {
    if (!s.exists()) return false;
    // A room picks its own tracks; the menu's backdrop has no link of its own.
    if (s.room->net && !s.backdrop) return false;
    const std::optional<std::uint32_t> track = s.identity->catalogue_index(campaign);
    if (!track) return false;
    if (!s.run || s.run->phase != ::game::race::Phase::Finished) return false;
    return client::content::campaign::next_in_cup(*track).has_value();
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

bool pad_escape_pauses(const client::session::ThisRun* this_run, const client::hud::HudRecords& hud,
                       double now) {
    if (!this_run || !hud.finish || !this_run->finished_at) return false;
    return now - *this_run->finished_at >= menu::finish_keys::SETTLE_S;
}

}  // namespace client::input
