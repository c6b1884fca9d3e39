#include "client/input/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client::input {

bool search_char(Game& game, char32_t c) {
    return game.input_seams.search_char && game.input_seams.search_char(c);
}

void send_chat(Game& game, const std::string& text) {
    game.input_seams.chats_sent.push_back(text);
}

void after_key(Game&, std::span<const client::settings::Action>, bool) {}
void menu_pads(Game&) {}
void rumble(Game&) {}
void play(Game&) {}

}  // namespace velarkin_client::input
