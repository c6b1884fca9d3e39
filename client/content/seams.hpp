#pragma once
// Stand-ins for the track content until it lands: the shared textures, the
// campaign list and the track download's arrival.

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
// The reread of a landed track and the poll of a track download.
void track_arrival(Game& game);

}  // namespace content
}  // namespace velarkin_client
