#pragma once
// `Game` by name, for the headers of app/ whose functions take the game:
// the record itself is in game.hpp, which only their sources include.

namespace client::app {
class Game;
}  // namespace client::app
