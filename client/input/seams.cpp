#include "client/input/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client::input {

bool search_char(Game& game, char32_t c) {
    return game.input_seams.search_char && game.input_seams.search_char(c);
}

void send_chat(Game& game, const std::string& text) {
    if (!game.session || !game.session->net) return;
    game.session->net->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::Chat{text}});
}

bool offers_next_track(const Game&) {
    return false;
}

void next_track(Game& game, kelvane_impl::engine::PluginContext&) {
    ++game.input_seams.next_tracks;
}

bool has_room_standings(const Game& game) {
    return game.hud_records.standings.has_value();
}

}  // namespace velarkin_client::input
