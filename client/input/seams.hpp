#pragma once
// Stand-ins for what the input code hands on to work still being built: the
// menus' track search, the room link's chat, the play state's
// after-key duties, and the pads' polling and rumble output on SDL. Each
// stand-in only records what it was handed, so the input code's side of the
// bargain can be watched.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "client/menu/menu.hpp"
#include "client/settings/action.hpp"

namespace velarkin_client {

class Game;

namespace input {

// The keys a menu understands: the menu's own.
using MenuKey = ::client::menu::MenuKey;

// What the stand-ins were handed, in order.
struct SeamLog {
    std::vector<std::string> chats_sent;
    // The track search: true when it takes the character. None takes nothing.
    std::function<bool(char32_t)> search_char;
};

// A printable character offered to the main menu's track search.
bool search_char(Game& game, char32_t c);
// One chat line, sent reliably over the room link.
void send_chat(Game& game, const std::string& text);
// The play state's handling of a key's actions once the input state has them.
void after_key(Game& game, std::span<const client::settings::Action> actions, bool down);

void menu_pads(Game& game);
void rumble(Game& game);
// The play state's scripted input, room watching, chat keys, walks, pads and
// actions, in their order.
void play(Game& game);

}  // namespace input
}  // namespace velarkin_client
