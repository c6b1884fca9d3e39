#include "client/session/track_identity.hpp"

#include "client/content/campaign.hpp"

namespace client::session {

const CampaignMap* TrackIdentity::campaign_map(const std::vector<CampaignMap>& listed) const {
    if (!campaign_index || *campaign_index >= listed.size()) return nullptr;
    return &listed[*campaign_index];
}

std::optional<std::uint32_t> TrackIdentity::catalogue_index(const std::vector<CampaignMap>& listed) const {
    const CampaignMap* map = campaign_map(listed);
    if (!map) return std::nullopt;
    return client::content::campaign::index_of_id(map->id);
}

}  // namespace client::session
