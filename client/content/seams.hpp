#pragma once
// Stand-ins for the track content until it lands: the shared textures and
// the campaign list.

#include <string>
#include <vector>

namespace velarkin_client {

class Game;

namespace content {

// The textures the track scenes share; made at once yet.
void ensure_textures(Game& game);
bool textures_made(const Game& game);
// The campaign tracks' ids in campaign order.
std::vector<std::string> campaign_ids();

}  // namespace content
}  // namespace velarkin_client
