#include "client/content/seams.hpp"

#include "game/race/campaign.hpp"

namespace velarkin_client::content {

std::vector<std::string> campaign_ids() {
    std::vector<std::string> ids;
    for (const auto& map : game::race::circuit::index().maps) ids.push_back(map.id);
    return ids;
}

}  // namespace velarkin_client::content
