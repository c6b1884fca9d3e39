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

bool new_personal_best(const TrackIdentity& identity, game::race::RaceTime time) {
    if (identity.watch_label) return false;
    const std::optional<game::race::RaceTime> best = best_before(identity);
    return !best || time < *best;
}

std::optional<game::race::RaceTime> best_before(const TrackIdentity& identity) {
    return identity.campaign_index ? identity.campaign_best : identity.personal_best;
}

void keep_new_best(TrackIdentity& identity, game::race::RaceTime time) {
    (identity.campaign_index ? identity.campaign_best : identity.personal_best) = time;
}

}  // namespace client::session
