#include "client/input/seams.hpp"

#include <limits>

#include "client/app/game.hpp"
#include "client/content/cups.hpp"

namespace client::input {

using velarkin_client::Game;

void send_chat(Game& game, const std::string& text) {
    if (!game.session || !game.session->net) return;
    game.session->net->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::Chat{text}});
}

bool offers_next_track(const Game& game) {
    if (!game.session) return false;
    const session::Session& s = *game.session;
    // A room picks its own tracks; the menu's backdrop has no link of its own.
    if (s.net && !s.backdrop) return false;
    if (!s.campaign_index || *s.campaign_index > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!s.run || s.run->phase != ::game::race::Phase::Finished) return false;
    return client::campaign::next_in_cup(static_cast<std::uint32_t>(*s.campaign_index)).has_value();
}

void next_track(Game& game, kelvane_impl::engine::PluginContext& context) {
    game.next_track(context);
}

bool has_room_standings(const Game& game) {
    return game.hud_records.standings.has_value();
}

}  // namespace client::input
