#pragma once
// What the input code hands on to other folders: the room link's chat, the
// session's next track and whether the room's standings are known.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/menu/menu.hpp"
#include "client/settings/action.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace velarkin_client {

class Game;

}  // namespace velarkin_client

namespace client::input {

using velarkin_client::Game;

// The keys a menu understands: the menu's own.
using MenuKey = ::client::menu::MenuKey;

// One chat line, sent reliably over the room link when one is open.
void send_chat(Game& game, const std::string& text);

// Whether the session offers a next track, as the HUD's hint names it: a
// finished run on a campaign track whose cup goes on, driven alone.
bool offers_next_track(const Game& game);
// The session's next track (Game::next_track).
void next_track(Game& game, kelvane_impl::engine::PluginContext& context);
// Whether the room's standings are known, for the leaderboard: the ones
// the scoreboard shows.
bool has_room_standings(const Game& game);

}  // namespace client::input
