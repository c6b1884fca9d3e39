#pragma once
// Stand-ins for the track content until it lands: the client's file access,
// the shared textures, the campaign list and the track download.

#include <string>
#include <vector>

#include "kelvane-resource/manager.hpp"

namespace velarkin_client {

class Game;

namespace content {

// Puts the client's file access (downloaded and shipped maps) in front of the
// manager's; the manager's own serves everything yet.
void install_disk_io(const kelvane_resource::ResourceManager& manager);
// The textures the track scenes share; made at once yet.
void ensure_textures(Game& game);
bool textures_made(const Game& game);
// The campaign tracks' ids in campaign order.
std::vector<std::string> campaign_ids();
// The reread of a landed track and the poll of a track download.
void track_arrival(Game& game);

}  // namespace content
}  // namespace velarkin_client
