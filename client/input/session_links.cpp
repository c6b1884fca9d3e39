#include "client/input/session_links.hpp"

#include "client/content/cups.hpp"
#include "client/input/game_pads.hpp"
#include "client/input/menu/finish_keys.hpp"

namespace client::input {

void send_chat(std::optional<client::session::Session>& session, const std::string& text) {
    if (!session || !session->net) return;
    session->net->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::Chat{text}});
}

bool offers_next_track(const std::optional<client::session::Session>& session,
                       const std::vector<client::session::CampaignMap>& campaign) {
    if (!session) return false;
    const client::session::Session& s = *session;
    // A room picks its own tracks; the menu's backdrop has no link of its own.
    if (s.net && !s.backdrop) return false;
    const std::optional<std::uint32_t> track = s.identity.catalogue_index(campaign);
    if (!track) return false;
    if (!s.run || s.run->phase != ::game::race::Phase::Finished) return false;
    return client::content::campaign::next_in_cup(*track).has_value();
}

bool has_room_standings(const client::hud::HudRecords& hud) {
    return hud.standings.has_value();
}

bool leaderboard_pickable(const std::optional<client::session::Session>& session,
                          const client::hud::HudRecords& hud, bool held_before) {
    if (!session || !session->net || !has_room_standings(hud)) return false;
    const bool results =
        session->room_state && session->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    return held_before || results;
}

bool pad_escape_pauses(const client::session::OwnRun* own, const client::hud::HudRecords& hud, double now) {
    if (!own || !hud.finish || !own->finished_at) return false;
    return now - *own->finished_at >= menu::finish_keys::SETTLE_S;
}

void report_round_trip(std::optional<client::session::Session>& session, double now) {
    if (!session || now - session->last_ping_at < PING_REPORT_S) return;
    session->last_ping_at = now;
    if (session->net)
        session->net->send(game::wire::messages::ClientMessage{
            game::wire::messages::ClientMessage::PingReport{session->net->ping_ms()}});
}

}  // namespace client::input
