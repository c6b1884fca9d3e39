#pragma once
// `Game` by name, for the headers of app/ whose functions take the game:
// the record itself is in game.hpp, which only their sources include.

namespace velarkin_client {
class Game;
}  // namespace velarkin_client
